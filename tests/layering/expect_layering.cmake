# Runs scripts/check_layering.cmake and compares what it reports with what is expected.
#
#   cmake -DCHECKER=<check_layering.cmake> -DSOURCE_DIR=<src> -DLAYER_MAP=<layers.txt> [-DLAYERS=<a,b>]
#         [-DEXPECTED=<file>] -P expect_layering.cmake
#
# Without EXPECTED the check must pass. With it, the check must fail and report exactly the
# file's non-comment lines, in any order: each one, and no other.

cmake_minimum_required(VERSION 3.25)

set(arguments -DSOURCE_DIR=${SOURCE_DIR} -DLAYER_MAP=${LAYER_MAP})
if(DEFINED LAYERS)
  string(REPLACE ";" "," layers "${LAYERS}")
  list(APPEND arguments "-DLAYERS=${layers}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} ${arguments} -P ${CHECKER}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)

set(expected "")
if(DEFINED EXPECTED)
  file(STRINGS "${EXPECTED}" expected_lines)
  foreach(line IN LISTS expected_lines)
    if(NOT line MATCHES "^(#|$)")
      list(APPEND expected "${line}")
    endif()
  endforeach()
  if(NOT expected)
    message(FATAL_ERROR "${EXPECTED} lists no problem")
  endif()
endif()

# The check's report: one line per problem, starting with the path under src/.
string(REPLACE ";" "," masked "${output}")
string(REPLACE "\n" ";" output_lines "${masked}")
set(reported "")
foreach(line IN LISTS output_lines)
  if(line MATCHES "^src/")
    list(APPEND reported "${line}")
  endif()
endforeach()

set(failures "")
if(expected AND status EQUAL 0)
  list(APPEND failures "the check passed, though it should have failed")
elseif(NOT expected AND NOT status EQUAL 0)
  list(APPEND failures "the check failed (status ${status}), though it should have passed")
endif()
foreach(line IN LISTS expected)
  if(NOT line IN_LIST reported)
    list(APPEND failures "not reported: ${line}")
  endif()
endforeach()
foreach(line IN LISTS reported)
  if(NOT line IN_LIST expected)
    list(APPEND failures "reported, but not expected: ${line}")
  endif()
endforeach()

if(failures)
  string(JOIN "\n" failure_text ${failures})
  message("${failure_text}\n--- what the check printed:\n${output}")
  message(FATAL_ERROR "check_layering did not report what was expected")
endif()
list(LENGTH reported count)
message(STATUS "check_layering reported ${count} problem(s), as expected")
