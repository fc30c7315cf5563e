# Makes the platform's package with CPack, checks its name and its contents, and unpacks it into
# a fresh folder, where the tests run the programs from.
#   cmake -DBUILD_DIR=... -DCONFIG=... -DOUT_DIR=... -DPACKAGE=name.zip -DEXPECTED=a;b
#         -P PackAndUnpack.cmake
include("${CMAKE_CURRENT_LIST_DIR}/BuildTreeLock.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/PeHeader.cmake")
file(REMOVE_RECURSE "${OUT_DIR}")
execute_process(
  COMMAND "${CMAKE_CPACK_COMMAND}" --config "${BUILD_DIR}/CPackConfig.cmake" -C "${CONFIG}"
          -B "${OUT_DIR}/packages"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed: ${result}")
endif()

file(GLOB made RELATIVE "${OUT_DIR}/packages" "${OUT_DIR}/packages/*.*")
if(NOT made STREQUAL PACKAGE)
  message(FATAL_ERROR "cpack made '${made}', expected exactly '${PACKAGE}'")
endif()

execute_process(
  COMMAND "${CMAKE_COMMAND}" -E tar tf "${OUT_DIR}/packages/${PACKAGE}"
  OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot list ${PACKAGE}")
endif()
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" entries "${listing}")
list(FILTER entries EXCLUDE REGEX "/$")  # folders
list(SORT entries)
list(SORT EXPECTED)
if(NOT entries STREQUAL EXPECTED)
  message(FATAL_ERROR "${PACKAGE} holds:\n  ${entries}\nexpected:\n  ${EXPECTED}")
endif()

file(MAKE_DIRECTORY "${OUT_DIR}/unpacked")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E tar xf "${OUT_DIR}/packages/${PACKAGE}"
  WORKING_DIRECTORY "${OUT_DIR}/unpacked" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${PACKAGE}")
endif()

# A ZIP is for Windows: its name says the architecture (win32 or win64) that every program in it
# is built for, by the program's own header, and its text files have Windows' line ends.
if(PACKAGE MATCHES "\\.zip$")
  if(NOT PACKAGE MATCHES "-win(32|64)\\.zip$")
    message(FATAL_ERROR "${PACKAGE} names no Windows architecture (win32 or win64)")
  endif()
  set(named win${CMAKE_MATCH_1})
  set(machine_win32 332)    # IMAGE_FILE_MACHINE_I386
  set(machine_win64 34404)  # IMAGE_FILE_MACHINE_AMD64
  foreach(entry IN LISTS entries)
    set(file "${OUT_DIR}/unpacked/${entry}")
    if(entry MATCHES "\\.exe$")
      demo_read_pe_header("${file}" machine subsystem)
      if(NOT machine EQUAL machine_${named})
        message(FATAL_ERROR "${PACKAGE} is named ${named}, but ${entry} is for machine ${machine}")
      endif()
    else()
      # Read as bytes, one a field: read as text, CMake drops the CRs.
      file(READ "${file}" hex HEX)
      string(REGEX REPLACE "(..)" "\\1 " bytes "${hex}")
      string(REGEX MATCHALL "0a " line_ends "${bytes}")
      string(REGEX MATCHALL "0d 0a " crlf_ends "${bytes}")
      list(LENGTH line_ends lines)
      list(LENGTH crlf_ends crlf_lines)
      if(lines EQUAL 0 OR NOT crlf_lines EQUAL lines)
        message(FATAL_ERROR
          "${entry} in ${PACKAGE}: ${lines} line ends, of which ${crlf_lines} are CR LF")
      endif()
    endif()
  endforeach()
endif()
message(STATUS "${PACKAGE}: ${entries}")
