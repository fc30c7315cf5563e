# Clones the source tree's repository as Git for Windows does by default (core.autocrlf=true),
# then checks that every script in that checkout still has LF line ends, and that its PAUSE runs,
# alone and from a program, with that checkout's tools/ on PATH. Skips when the source tree is not
# a git checkout, as when it came from an archive.
#   cmake -DSOURCE_DIR=... -DOUT_DIR=... -DPROGRAM=... -P CrlfCheckout.cmake
cmake_minimum_required(VERSION 3.25)

find_program(GIT git)
if(GIT)
  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
    OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE not_a_checkout)
endif()
if(NOT GIT OR not_a_checkout)
  message(STATUS "skipped: ${SOURCE_DIR} is not a git checkout, or git is not installed")
  return()
endif()

set(checkout "${OUT_DIR}/checkout")
file(REMOVE_RECURSE "${OUT_DIR}")
execute_process(COMMAND "${GIT}" -c core.autocrlf=true clone --quiet "${SOURCE_DIR}" "${checkout}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "git clone of ${SOURCE_DIR} failed: ${result}")
endif()

# A script is any tracked file that starts with #!.
execute_process(COMMAND "${GIT}" -C "${checkout}" ls-files
  OUTPUT_VARIABLE files RESULT_VARIABLE result)
string(REPLACE "\n" ";" files "${files}")
set(scripts "")
foreach(file IN LISTS files)
  if(file AND NOT IS_SYMLINK "${checkout}/${file}")
    file(READ "${checkout}/${file}" start LIMIT 2 HEX)
    if(start STREQUAL "2321")  # #!
      list(APPEND scripts "${file}")
      file(READ "${checkout}/${file}" bytes HEX)
      if(bytes MATCHES "0d0a")
        message(SEND_ERROR "${file} has CR LF line ends in a checkout with core.autocrlf=true")
      endif()
    endif()
  endif()
endforeach()
if(NOT "tools/PAUSE" IN_LIST scripts)
  message(FATAL_ERROR "found no tools/PAUSE among the checkout's scripts: ${scripts}")
endif()
message(STATUS "scripts checked: ${scripts}")

# As the programs run it: the shell looks PAUSE up on PATH. Standard input is not a terminal, so a
# working PAUSE returns at once and says nothing.
foreach(command IN ITEMS "sh;-c;PAUSE" "${PROGRAM}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "PATH=${checkout}/tools:$ENV{PATH}" ${command}
    INPUT_FILE /dev/null OUTPUT_QUIET ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT errors STREQUAL "")
    message(SEND_ERROR "${command} with the checkout's tools/ on PATH: ${result}\n${errors}")
  endif()
endforeach()
