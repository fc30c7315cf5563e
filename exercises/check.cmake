# Builds and runs an exercise's check, in one command, from the exercise's folder:
#   cmake -P ../check.cmake
# or from anywhere, naming the folder: cmake -P exercises/check.cmake exercises/1-alamat
# It builds into the exercise's build/ folder: the check, and your program as `program`.
cmake_minimum_required(VERSION 3.13)

if(CMAKE_ARGC GREATER 3)
  get_filename_component(exercise "${CMAKE_ARGV3}" ABSOLUTE)
else()
  set(exercise "${CMAKE_CURRENT_SOURCE_DIR}")  # the folder the command was given in
endif()
if(NOT EXISTS "${exercise}/check.cpp")
  message(FATAL_ERROR "${exercise} holds no check.cpp: run this from an exercise's folder, "
    "or name the folder after the script.")
endif()
set(build "${exercise}/build")

execute_process(COMMAND "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/check" -B "${build}"
  "-DEXERCISE=${exercise}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message("${out}")
  message(FATAL_ERROR "CMake could not set up the build; its messages are above.")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}" --config Debug
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message("${out}")
  message("Stage 1: it builds ... FAILED\n\n"
    "  Your files do not compile. The compiler's messages are above: the first error names\n"
    "  the file and the line. Fix that one first, then run the check again.\n")
  message(FATAL_ERROR "The check did not run.")
endif()

set(check "${build}/check")
if(CMAKE_HOST_WIN32)
  string(APPEND check ".exe")
endif()
execute_process(COMMAND "${check}" RESULT_VARIABLE status)
if(status EQUAL 1)
  message(FATAL_ERROR "The check did not pass: its message is above.")
elseif(NOT status EQUAL 0)
  # The check ends with 0 or 1, and says why itself, unless a crash left it no way to: a signal's
  # name here, or a Windows status such as -1073741571 (0xC00000FD) for a stack overflow.
  message("FAILED\n\n"
    "  Your code crashed, and the check with it (${status}).\n"
    "  Hint: a function that calls itself with no end is one way to crash; a pointer\n"
    "      that holds no object is another. Run your program by itself, build/program,\n"
    "      and look at what your code does right after the last line it prints.\n")
  message(FATAL_ERROR "The check did not finish.")
endif()
