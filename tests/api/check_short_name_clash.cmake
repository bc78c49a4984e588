# The clash of a host's MODE_JOINT with the header's is a compile error under
# -Werror, and QUARTET_NO_SHORT_NAMES removes it.
set(flags -std=c99 -pedantic -Werror -fsyntax-only -I${INCLUDE} ${SOURCE})
execute_process(COMMAND ${CC} ${flags} RESULT_VARIABLE clash ERROR_VARIABLE clash_text)
execute_process(COMMAND ${CC} -DQUARTET_NO_SHORT_NAMES ${flags} RESULT_VARIABLE opted_out
  ERROR_VARIABLE opted_out_text)
if(clash EQUAL 0 OR NOT clash_text MATCHES "MODE_JOINT")
  message(FATAL_ERROR "a host's MODE_JOINT went unreported: ${clash_text}")
endif()
if(NOT opted_out EQUAL 0)
  message(FATAL_ERROR "QUARTET_NO_SHORT_NAMES still clashes: ${opted_out_text}")
endif()
