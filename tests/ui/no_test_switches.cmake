# Fails when the program file names a switch that only the test host reads.
file(STRINGS "${PROGRAM}" found REGEX "KARTOWNIK_TEST_CONTROL|KARTOWNIK_SCREENSHOT_DIR|Kartownik\\.Test")
if(found)
  message(FATAL_ERROR "${PROGRAM} names test switches: ${found}")
endif()
