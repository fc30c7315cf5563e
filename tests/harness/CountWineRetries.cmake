# Fails when the log of a whole test run under Wine holds more retries than Wine's own losses
# explain: a retry that happens that often is hiding something. Prints every retry either way.
#   -DLOG=<file>   one line per retry, appended by the harness in every test process
#   -DMOST=<n>     the most retries that Wine's measured loss rate explains in one run
if(EXISTS "${LOG}")
  file(STRINGS "${LOG}" retries)
else()
  set(retries "")
endif()
list(LENGTH retries count)
message("${count} Wine retries in this test run (at most ${MOST} expected)")
foreach(retry IN LISTS retries)
  message("  ${retry}")
endforeach()
if(count GREATER MOST)
  message(FATAL_ERROR "more Wine retries than Wine's loss rate explains: ${count} > ${MOST}")
endif()
