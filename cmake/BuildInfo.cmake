# What the programs know about their own build: the version (written once, in
# project()) and the installed data folder, where the bundled macro file is
# looked for when the user has none. platform/build_info.h is generated into
# the build tree and reaches everything that links kartownik_lib.
# Documentation under share/doc/kartownik, the package's name.
if(NOT DEFINED CMAKE_INSTALL_DOCDIR)
  set(CMAKE_INSTALL_DOCDIR "share/doc/kartownik" CACHE PATH "Documentation (DATAROOTDIR/doc/kartownik)")
endif()
include(GNUInstallDirs)

# The About box shows four parts, as a Windows version resource would.
if(PROJECT_VERSION_TWEAK STREQUAL "")
  set(KARTOWNIK_VERSION_FOUR "${PROJECT_VERSION}.0")
else()
  set(KARTOWNIK_VERSION_FOUR "${PROJECT_VERSION}")
endif()
string(REPLACE "." "," KARTOWNIK_VERSION_COMMAS "${KARTOWNIK_VERSION_FOUR}")
# The data folder relative to the programs' folder, for an installed tree
# moved elsewhere as a whole.
file(RELATIVE_PATH KARTOWNIK_BINDIR_TO_DATADIR
     "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_DATADIR}")

configure_file(${PROJECT_SOURCE_DIR}/cmake/build_info.h.in
               ${PROJECT_BINARY_DIR}/generated/platform/build_info.h @ONLY)
add_library(kartownik_build_info INTERFACE)
target_include_directories(kartownik_build_info INTERFACE ${PROJECT_BINARY_DIR}/generated)
target_link_libraries(kartownik_lib PUBLIC kartownik_build_info)
