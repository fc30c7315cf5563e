# Makes the platform's package with CPack, checks its name and its contents, and unpacks it into
# a fresh folder, where the tests run the programs from.
#   cmake -DBUILD_DIR=... -DCONFIG=... -DOUT_DIR=... -DPACKAGE=name.zip -DEXPECTED=a;b
#         -P PackAndUnpack.cmake
include("${CMAKE_CURRENT_LIST_DIR}/BuildTreeLock.cmake")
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
message(STATUS "${PACKAGE}: ${entries}")
