# The Windows install rules: everything in one folder, as the installer
# (packaging/windows/kartownik.nsi.in) and the portable .zip hold it; see
# tools/windows-package.sh. Included by Install.cmake, which sets pkg and out.
#
#   kartownik.exe         the window, once it is part of the build
#   kartownik-cli.exe     the command line
#   default.makro         the bundled macro file, beside the programs, where
#                         they look for it when c:\etc has none
#   examples\             the example site and its macro file
#   licencja.txt          the copyright file
#   zmiany.txt            the changelog
# The text files get CR LF line ends, for Notepad.

install(TARGETS kartownik-cli RUNTIME DESTINATION .)
if(TARGET kartownik)
  install(TARGETS kartownik RUNTIME DESTINATION .)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/examples/etc/default.makro DESTINATION .)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION examples)
configure_file(${pkg}/copyright ${out}/licencja.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${pkg}/changelog.in ${out}/zmiany.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${out}/licencja.txt ${out}/zmiany.txt DESTINATION .)

# The installer's script. The publisher is the maintainer's name, without
# the address.
string(REGEX REPLACE " *<.*$" "" KARTOWNIK_PUBLISHER "${KARTOWNIK_MAINTAINER}")
# The names of the automation class, from the header the window's own code
# reads, once the window is part of the tree.
set(KARTOWNIK_NSIS_AUTOMATION "")
set(ids ${PROJECT_SOURCE_DIR}/ui/win32/automation_ids.h)
if(EXISTS ${ids})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ids})
  file(STRINGS ${ids} lines REGEX "^#define KARTOWNIK_(PROGID_TEXT|CLSID_TEXT|AUTOMATION_SWITCH) ")
  foreach(line IN LISTS lines)
    if(line MATCHES "^#define KARTOWNIK_([A-Z_]+) \"([^\"]*)\"$")
      set(id_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    endif()
  endforeach()
  if(NOT id_PROGID_TEXT OR NOT id_CLSID_TEXT OR NOT id_AUTOMATION_SWITCH)
    message(FATAL_ERROR "${ids}: the automation names were not found")
  endif()
  string(CONCAT KARTOWNIK_NSIS_AUTOMATION
         "!define AUTOMATION_PROGID \"${id_PROGID_TEXT}\"\n"
         "!define AUTOMATION_CLSID \"${id_CLSID_TEXT}\"\n"
         "!define AUTOMATION_SWITCH \"${id_AUTOMATION_SWITCH}\"")
endif()
configure_file(${pkg}/windows/kartownik.nsi.in ${out}/kartownik.nsi @ONLY)
