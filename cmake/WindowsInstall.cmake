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
set(KARTOWNIK_NSIS_AUTOMATION "")
configure_file(${pkg}/windows/kartownik.nsi.in ${out}/kartownik.nsi @ONLY)
