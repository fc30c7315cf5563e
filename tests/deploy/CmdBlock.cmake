# Runs the README's block for the Windows command prompt (```bat windows-cmd) as a reader types it
# into cmd.exe at the top of the repository: under Wine's cmd, in a copy of the programs' sources
# in OUT_DIR, with a `g++` that hands each command to the cross compiler. Then every program it
# built must run, needing no DLL beside it, and the last line must run filmdemo to its pause.
#   cmake -DSOURCE_DIR=... -DOUT_DIR=... -DPROGRAMS=filmdemo.exe;... -DCOMPILER=... -DOBJDUMP=...
#         -DWINE=... -DPREFIX=... -P CmdBlock.cmake
file(REMOVE_RECURSE "${OUT_DIR}")
set(tree "${OUT_DIR}/tree")
set(shim "${OUT_DIR}/shim")
file(MAKE_DIRECTORY "${tree}" "${shim}")
foreach(folder IN ITEMS common film motor pegawai)
  file(COPY "${SOURCE_DIR}/${folder}" DESTINATION "${tree}")
endforeach()

# The block's lines, typed at cmd's prompt: each line that fails ends cmd with its number as the
# status. After the last line, which runs filmdemo, comes the key for its pause: a pause that
# never reads it leaves it to cmd, as a command that fails.
include("${CMAKE_CURRENT_LIST_DIR}/../MarkedBlock.cmake")
marked_block("${SOURCE_DIR}/README.md" "bat windows-cmd" block)
list(LENGTH block count)
set(typed "")
set(number 0)
foreach(line IN LISTS block)
  math(EXPR number "${number} + 1")
  string(APPEND typed "${line}\r\n")
  if(number EQUAL count)
    string(APPEND typed "x\r\n")
  endif()
  string(APPEND typed "if errorlevel 1 exit ${number}\r\n")
endforeach()
string(APPEND typed "exit 0\r\n")
file(WRITE "${OUT_DIR}/typed" "${typed}")

# Wine's drive Z: is the Unix root.
function(windows_path path out)
  string(REPLACE "/" "\\" path "${path}")
  set(${out} "Z:${path}" PARENT_SCOPE)
endfunction()

# Wine starts a Unix program from cmd, but neither waits for it nor gets its status; so the
# wrapper leaves its status in a file, which g++.cmd waits for. The wrapper turns the prompt's
# backslashes into slashes.
set(status "${shim}/status")
windows_path("${status}" status_win)
windows_path("${shim}/cross-g++.exe" wrapper_win)
file(WRITE "${shim}/cross-g++.exe"
  "#!/bin/sh\n"
  "for arg do\n"
  "  shift\n"
  "  set -- \"$@\" \"$(printf '%s\\n' \"$arg\" | tr '\\\\' /)\"\n"
  "done\n"
  "'${COMPILER}' \"$@\"\n"
  "echo $? >'${status}.new' && mv '${status}.new' '${status}'\n")
file(CHMOD "${shim}/cross-g++.exe" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(WRITE "${shim}/g++.cmd"
  "@echo off\r\n"
  "if exist \"${status_win}\" del \"${status_win}\"\r\n"
  "\"${wrapper_win}\" %*\r\n"
  "if errorlevel 1 exit /b 1\r\n"
  ":wait\r\n"
  "if not exist \"${status_win}\" goto wait\r\n"
  "set /p status=<\"${status_win}\"\r\n"
  "del \"${status_win}\"\r\n"
  "exit /b %status%\r\n")

windows_path("${shim}" shim_win)
set(wine_env "${CMAKE_COMMAND}" -E env "WINEPREFIX=${PREFIX}" WINEDEBUG=-all
  "WINEPATH=${shim_win}")
execute_process(COMMAND ${wine_env} "${WINE}" cmd
  WORKING_DIRECTORY "${tree}" INPUT_FILE "${OUT_DIR}/typed"
  OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 150)
message(STATUS "the block, typed at Wine's cmd:\n${out}${errors}")
if(result MATCHES "^[0-9]+$" AND result GREATER 0 AND result LESS_EQUAL count)
  math(EXPR index "${result} - 1")
  list(GET block ${index} line)
  message(FATAL_ERROR "the block's line ${result} failed, or took no key: ${line}")
elseif(NOT result EQUAL 0)
  message(FATAL_ERROR "cmd ended with ${result}")
endif()
if(NOT out MATCHES "class film.*Press any key to continue")
  message(FATAL_ERROR "the block's last line did not run filmdemo to its pause")
endif()

# Each program the block built runs on its own, with only Windows' own DLLs.
file(GLOB built RELATIVE "${tree}/build/hand" "${tree}/build/hand/*.exe")
list(SORT built)
list(SORT PROGRAMS)
if(NOT built STREQUAL PROGRAMS)
  message(FATAL_ERROR "the block built: ${built}; the build makes: ${PROGRAMS}")
endif()
foreach(program IN LISTS built)
  execute_process(COMMAND "${OBJDUMP}" -p "${tree}/build/hand/${program}"
    OUTPUT_VARIABLE imports RESULT_VARIABLE result)
  string(REGEX MATCHALL "DLL Name: [^\n]*" dlls "${imports}")
  list(TRANSFORM dlls REPLACE "DLL Name: " "")
  list(TRANSFORM dlls TOLOWER)
  list(REMOVE_ITEM dlls kernel32.dll msvcrt.dll)
  if(NOT result EQUAL 0 OR dlls)
    message(FATAL_ERROR "${program} needs DLLs beside it: ${dlls}")
  endif()
  execute_process(COMMAND ${wine_env} "${WINE}" "${tree}/build/hand/${program}"
    INPUT_FILE /dev/null OUTPUT_VARIABLE out RESULT_VARIABLE result
    TIMEOUT 60)
  if(NOT result EQUAL 0 OR NOT out MATCHES "Press any key to continue")
    message(FATAL_ERROR "${program} ended with ${result}, writing:\n${out}")
  endif()
endforeach()
message(STATUS "built and run from the README's command prompt block: ${built}")
