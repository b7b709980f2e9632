# The resources of a Windows program: its resource script (res/*.rc) and its
# manifest, made from res/program.manifest.in with the project's version.
# The script finds the icon and the manifest through the resource compiler's
# include folders.
function(kartownik_windows_resources target rc_file manifest_name)
  set(KARTOWNIK_MANIFEST_NAME ${manifest_name})
  set(out ${PROJECT_BINARY_DIR}/generated/res)
  configure_file(${PROJECT_SOURCE_DIR}/res/program.manifest.in
                 ${out}/${target}.exe.manifest @ONLY)
  target_sources(${target} PRIVATE ${rc_file})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/res ${out})
  set_source_files_properties(${rc_file} PROPERTIES OBJECT_DEPENDS
                              "${PROJECT_SOURCE_DIR}/res/kartownik.ico;${PROJECT_SOURCE_DIR}/res/version_info.rc;${out}/${target}.exe.manifest")
endfunction()
