# Runs one test of a boss's CI (veldrake_add_boss_test, veldrake_add_boss_check
# or the build they need first) and passes its status on. Its output is
# echoed as the test's own; when it fails, the output is also kept in
# <failures dir>/<test>.txt, which VeldrakeBossTestReport.cmake prints once
# ctest has run every test.
#
#   cmake -DVELDRAKE_TEST_NAME=<test> -DVELDRAKE_FAILURES_DIR=<dir>
#         -P VeldrakeRunBossTest.cmake -- <command> [<argument>...]
cmake_minimum_required(VERSION 3.16)

if(NOT VELDRAKE_TEST_NAME OR NOT VELDRAKE_FAILURES_DIR)
  message(FATAL_ERROR "usage: cmake -DVELDRAKE_TEST_NAME=<test> -DVELDRAKE_FAILURES_DIR=<dir> "
                      "-P VeldrakeRunBossTest.cmake -- <command> [<argument>...]")
endif()

set(command "")
set(after_separator FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after_separator)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(after_separator TRUE)
  endif()
endforeach()
if(NOT command)
  message(FATAL_ERROR "VeldrakeRunBossTest.cmake: no command after --")
endif()

# One variable for both streams keeps their lines in the order written.
execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(STRIP "${output}" output)
if(output)
  message("${output}")
endif()

set(report "${VELDRAKE_FAILURES_DIR}/${VELDRAKE_TEST_NAME}.txt")
if(status STREQUAL "0")
  file(REMOVE "${report}")
  return()
endif()

# A number is an exit status; anything else says how the process ended
# ("Segmentation fault", "Child aborted").
if(status MATCHES "^[0-9]+$")
  set(ending "exited with status ${status}")
else()
  set(ending "ended: ${status}")
endif()
list(JOIN command " " shown)
set(summary "${VELDRAKE_TEST_NAME}: `${shown}` ${ending}")
# Written beside and renamed, so the report never prints half a file.
file(MAKE_DIRECTORY "${VELDRAKE_FAILURES_DIR}")
file(WRITE "${report}.part" "---- ${summary}\n${output}\n")
file(RENAME "${report}.part" "${report}")
message(FATAL_ERROR "${summary}")
