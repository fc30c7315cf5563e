# An exercise's check as a learner runs it with CMake, in one command from the exercise's folder:
# on the starting files it writes what the committed copy says and fails; on files that do not
# compile it shows the compiler's error and says that stage 1 failed.
#   cmake -DSOURCE_DIR=... -DEXERCISE=... -DCOMPILER=... -DOUT_DIR=... -P OneCommand.cmake
file(REMOVE_RECURSE "${OUT_DIR}")
file(MAKE_DIRECTORY "${OUT_DIR}/exercises")
file(COPY "${SOURCE_DIR}/common" DESTINATION "${OUT_DIR}")
file(COPY "${SOURCE_DIR}/exercises/check" "${SOURCE_DIR}/exercises/check.cmake"
     "${SOURCE_DIR}/exercises/${EXERCISE}" DESTINATION "${OUT_DIR}/exercises")
set(folder "${OUT_DIR}/exercises/${EXERCISE}")

function(run_check)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "CXX=${COMPILER}"
                  "${CMAKE_COMMAND}" -P ../check.cmake
                  WORKING_DIRECTORY "${folder}" RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
  set(status "${status}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

run_check()
file(READ "${SOURCE_DIR}/tests/exercises/${EXERCISE}/start.out" expected)
if(status EQUAL 0 OR NOT out STREQUAL expected)
  message(FATAL_ERROR "on the starting files, status ${status}; wrote:\n${out}\n"
    "expected:\n${expected}\nand on standard error:\n${err}")
endif()

file(APPEND "${folder}/main.cpp" "static const int unfinished = ;\n")
run_check()
if(status EQUAL 0 OR NOT err MATCHES "main\\.cpp.*error" OR
   NOT err MATCHES "Stage 1: it builds \\.\\.\\. FAILED")
  message(FATAL_ERROR "on files that do not compile, status ${status}; wrote:\n${out}\n"
    "and on standard error:\n${err}")
endif()
message(STATUS "${EXERCISE}: the one command marks the starting files, and a compile error")
