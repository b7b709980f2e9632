# Plain replay programs for the fuzz targets, built with the ordinary
# compiler: each runs its target over fuzz/corpus/<target>/ as a ctest test.
set(KARTOWNIK_FUZZ_TARGETS differential macro macro_program settings list_file run)
foreach(target ${KARTOWNIK_FUZZ_TARGETS})
  add_executable(replay_${target} ${PROJECT_SOURCE_DIR}/fuzz/${target}_fuzzer.cc
                 ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cc)
  target_link_libraries(replay_${target} PRIVATE kartownik_reference kartownik_warnings)
  add_test(NAME fuzz_corpus_${target}
           COMMAND replay_${target} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${target})
  set_tests_properties(fuzz_corpus_${target} PROPERTIES ENVIRONMENT "SOURCE_DATE_EPOCH=1015329600")
endforeach()
