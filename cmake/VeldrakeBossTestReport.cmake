# Run by ctest after the tests (CTEST_CUSTOM_POST_TEST, set up by
# VeldrakeBossTests.cmake): prints the output of every boss test that failed
# in this run, which ctest itself shows only with --output-on-failure.
# Always ends with status 0: a failing post-test command would read as a
# problem of ctest's rather than of the boss.
#
#   cmake -DVELDRAKE_FAILURES_DIR=<dir> -P VeldrakeBossTestReport.cmake
if(NOT VELDRAKE_FAILURES_DIR)
  return()
endif()
file(GLOB reports "${VELDRAKE_FAILURES_DIR}/*.txt")
if(NOT reports)
  return()
endif()
list(SORT reports)
list(LENGTH reports count)
if(count EQUAL 1)
  message("\nThis boss test failed:")
else()
  message("\nThese ${count} boss tests failed:")
endif()
foreach(report ${reports})
  file(READ "${report}" text)
  string(STRIP "${text}" text)
  message("${text}")
endforeach()
