# Runs korvane-console on SCRIPT, from the file and from standard input, and
# compares what it prints and its exit status with EXPECTED and STATUS.
file(READ ${EXPECTED} expected)
foreach(mode file stdin)
  if(mode STREQUAL "file")
    execute_process(COMMAND ${TOOL} ${LIBRARY} ${SCRIPT}
      OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status
      TIMEOUT 60)
  else()
    execute_process(COMMAND ${TOOL} ${LIBRARY} -
      INPUT_FILE ${SCRIPT}
      OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status
      TIMEOUT 60)
  endif()
  if(NOT status STREQUAL "${STATUS}")
    message(FATAL_ERROR "${mode}: exit status ${status}, expected ${STATUS}\n${errors}")
  endif()
  if(NOT output STREQUAL expected)
    message(FATAL_ERROR "${mode}: the output differs.\n--- printed:\n${output}--- expected:\n${expected}")
  endif()
endforeach()
