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
# A crash that leaves the check no way to say so itself, a stack overflow: check.cmake says it.
file(READ "${folder}/solution/Pegawai.h" record)  # not file(COPY), which keeps the same mtime
file(WRITE "${folder}/Pegawai.h" "${record}")
file(WRITE "${folder}/main.cpp" "#include \"../../common/PauseConsole.h\"
#include \"Pegawai.h\"

int deeper(int depth) {
  volatile char frame[256] = {};
  return deeper(depth + 1) + frame[depth % 256];
}

int main() { return deeper(0); }
")
run_check()
if(status EQUAL 0 OR NOT out MATCHES "Stage [0-9]+: the transcript \\.\\.\\. $" OR
   NOT err MATCHES "^FAILED\n\n  Your code crashed, and the check with it \\(")
  message(FATAL_ERROR "on a program that overflows its stack, status ${status}; wrote:\n${out}\n"
    "and on standard error:\n${err}")
endif()
message(STATUS "${EXERCISE}: the one command marks the starting files, a compile error and a "
  "crash")
