# Processor detection on Windows with the floating-point processor key of the
# registry present and removed, in a Wine prefix of the test's own (a removed
# key would change what every other test running at the same time detects).
add_test(NAME windows.processor_detection
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/processor_detection.sh
  ${CMAKE_CURRENT_BINARY_DIR}/processor_detection ${CMAKE_CROSSCOMPILING_EMULATOR}
  $<TARGET_FILE:quartet_describe_processor> $<TARGET_FILE:quartet_library_host>
  $<TARGET_FILE:quartet> "${QUARTET_REFERENCE_BUILD}")
