# Install rules and the Debian package (cpack -G DEB). The data files live
# under packaging/; the ones that name the version or an install path are
# configured here. For the package configure with CMAKE_INSTALL_PREFIX=/usr
# (tools/install-package.sh does).

# Where the program is published: the web site (with the screenshots of the
# AppStream entry under screenshots/), the AppStream component id (reverse
# domain name) and the package's maintainer. The defaults are placeholders in
# example.org, to be set for a published package.
set(KARTOWNIK_HOMEPAGE "https://kartownik.example.org" CACHE STRING
    "The program's web site, for the package and its AppStream entry")
set(KARTOWNIK_APP_ID "org.example.kartownik" CACHE STRING
    "The AppStream component id, a reverse domain name")
set(KARTOWNIK_MAINTAINER "Kartownik stron WWW <kartownik@example.org>" CACHE STRING
    "The package's maintainer, name and address")
# The release date: the build's day, or SOURCE_DATE_EPOCH's for reproducible
# packages.
string(TIMESTAMP KARTOWNIK_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP KARTOWNIK_RELEASE_STAMP "%a, %d %b %Y %H:%M:%S +0000" UTC)

set(pkg ${PROJECT_SOURCE_DIR}/packaging)
set(out ${PROJECT_BINARY_DIR}/packaging)

# Windows has a layout of its own, for its installer.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsInstall.cmake)
  return()
endif()

install(TARGETS kartownik-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET kartownik_serve)
  install(TARGETS kartownik_serve LIBRARY DESTINATION ${KARTOWNIK_SERVE_MODULE_DIR})
endif()
if(TARGET kartownik)
  install(TARGETS kartownik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The bundled macro file, used while the user has none of their own, and the
# example site.
install(FILES ${PROJECT_SOURCE_DIR}/examples/etc/default.makro
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kartownik)
# The example site is installed file by file, as the repository holds it: a
# build of it (tools/quickstart.sh) leaves its pages beside the data files,
# and they are not part of the example.
install(FILES ${PROJECT_SOURCE_DIR}/examples/etc/default.makro
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/etc)
install(FILES
  ${PROJECT_SOURCE_DIR}/examples/site/aktualnosci.tda
  ${PROJECT_SOURCE_DIR}/examples/site/aktualnosci.tls
  ${PROJECT_SOURCE_DIR}/examples/site/aktualnosci.twz
  ${PROJECT_SOURCE_DIR}/examples/site/index.tda
  ${PROJECT_SOURCE_DIR}/examples/site/kontakt.tda
  ${PROJECT_SOURCE_DIR}/examples/site/o-nas.tda
  ${PROJECT_SOURCE_DIR}/examples/site/strona.tls
  ${PROJECT_SOURCE_DIR}/examples/site/szablon.twz
  ${PROJECT_SOURCE_DIR}/examples/site/wszystko.tls
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/site)

# Manual pages and the changelog go in gzip -9n form (no name or time stamp
# inside), as Debian wants them.
configure_file(${pkg}/man/kartownik.1.in ${out}/kartownik.1 @ONLY)
configure_file(${pkg}/man/kartownik-cli.1.in ${out}/kartownik-cli.1 @ONLY)
configure_file(${pkg}/changelog.in ${out}/changelog @ONLY)
find_program(KARTOWNIK_GZIP gzip)
set(compressed)
foreach(file kartownik.1 kartownik-cli.1 changelog)
  if(KARTOWNIK_GZIP)
    add_custom_command(OUTPUT ${out}/${file}.gz
      COMMAND ${KARTOWNIK_GZIP} -9nc ${out}/${file} > ${out}/${file}.gz
      DEPENDS ${out}/${file} VERBATIM)
    list(APPEND compressed ${out}/${file}.gz)
  else()
    list(APPEND compressed ${out}/${file})
  endif()
endforeach()
add_custom_target(kartownik_packaging_files ALL DEPENDS ${compressed})
list(GET compressed 0 man_desktop)
list(GET compressed 1 man_cli)
list(GET compressed 2 changelog)

install(FILES ${man_cli} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${pkg}/kartownik-cli.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME kartownik-cli)
install(FILES ${pkg}/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(TARGET kartownik)
  install(FILES ${man_desktop} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${pkg}/kartownik.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${pkg}/kartownik-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
          RENAME kartownik.xml)
  configure_file(${pkg}/kartownik.metainfo.xml.in ${out}/kartownik.metainfo.xml @ONLY)
  install(FILES ${out}/kartownik.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  # The activation file of the automation name, starting the installed
  # program; the program then writes none of its own.
  configure_file(${pkg}/Kartownik.Application.service.in ${out}/Kartownik.Application.service @ONLY)
  install(FILES ${out}/Kartownik.Application.service DESTINATION ${CMAKE_INSTALL_DATADIR}/dbus-1/services)
  foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${pkg}/icons/kartownik-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME kartownik.png)
  endforeach()
  install(FILES ${pkg}/icons/kartownik.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kartownik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KARTOWNIK_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KARTOWNIK_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, qt6-qpa-plugins")
if(TARGET kartownik_publish)
  # Loaded by kartownik-cli publish when it runs, so dpkg-shlibdeps does not
  # see them; libcurl4 brings libssl3 (libcrypto).
  string(APPEND CPACK_DEBIAN_PACKAGE_RECOMMENDS ", libcurl4, libsecret-1-0")
endif()
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackProject.cmake)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "static web site builder from page templates and data files")
# The summary is the synopsis line; this is the extended description.
set(CPACK_PACKAGE_DESCRIPTION "Kartownik stron WWW fills the numbered placeholders of one HTML page
template from many data files and writes one page beside every data file.
Sections of a macro file then convert the pages: Polish letters to
ISO-8859-2 or to plain letters, a non-breaking space after one-letter
words, and anti-spam e-mail addresses. Lists of data files keep their
template and options, and a list of lists rebuilds a whole site at once.
.
The package holds the desktop program (Qt 6, Polish interface) and
kartownik-cli, which builds the same pages from the command line.")
include(CPack)

find_program(KARTOWNIK_GROFF groff)
if(BUILD_TESTING AND KARTOWNIK_GROFF)
  add_test(NAME man_pages_render_without_warnings
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/man_pages_test.sh ${out}/kartownik.1 ${out}/kartownik-cli.1)
endif()

# A Debian package of a tree configured for another prefix is refused, with
# a message that names the script which builds one for /usr.
if(BUILD_TESTING AND NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  add_test(NAME cpack_deb_refuses_a_prefix_other_than_usr
    COMMAND sh -c "! out=$(\"$0\" -G DEB --config \"$1\" -B \"$2\" 2>&1) && printf '%s\\n' \"$out\" | grep -q 'tools/install-package.sh'"
            ${CMAKE_CPACK_COMMAND} ${PROJECT_BINARY_DIR}/CPackConfig.cmake ${PROJECT_BINARY_DIR}/cpack-refused)
endif()
