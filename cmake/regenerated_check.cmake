# Runs a generator (COMMAND, arguments separated by "|") that writes OUTPUT and checks that OUTPUT equals the
# committed file COMMITTED byte for byte. Used by t60_regenerated_source_test().
string(REPLACE "|" ";" command "${COMMAND}")
get_filename_component(dir ${OUTPUT} DIRECTORY)
file(REMOVE ${OUTPUT})
file(MAKE_DIRECTORY ${dir})
execute_process(COMMAND ${command} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the generator failed (${status}): ${command}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${COMMITTED} RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "${COMMITTED} is not what the generator makes now (${OUTPUT}); "
                      "regenerate it on purpose or find what changed")
endif()
