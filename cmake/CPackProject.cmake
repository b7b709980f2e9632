# Read by cpack for each generator it runs (CPACK_PROJECT_CONFIG_FILE). A
# Debian package installs under /usr, and the programs, the D-Bus service
# file and the manual pages name the prefix they were configured with, so a
# tree configured for another prefix cannot simply be packed for /usr.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_PACKAGING_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR
    "This build is configured for ${CPACK_PACKAGING_INSTALL_PREFIX}, not /usr: "
    "a Debian package of it would name the wrong folders. Build the package with "
    "tools/install-package.sh (or configure with -DCMAKE_INSTALL_PREFIX=/usr).")
endif()
