# Installs the build into a fresh prefix, damages one installed program, and installs again over
# it: the second install must replace the damaged file. Then the prefix must hold exactly the
# expected files.
#   cmake -DBUILD_DIR=... -DCONFIG=... -DPREFIX=... -DEXPECTED=a;b -P InstallTwice.cmake
include("${CMAKE_CURRENT_LIST_DIR}/BuildTreeLock.cmake")
file(REMOVE_RECURSE "${PREFIX}")

function(install_once)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --config "${CONFIG}" --prefix "${PREFIX}"
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
  endif()
endfunction()

install_once()
list(GET EXPECTED 0 damaged)
file(WRITE "${PREFIX}/${damaged}" "not a program\n")
install_once()
file(SIZE "${PREFIX}/${damaged}" size)
if(size LESS 100)
  message(FATAL_ERROR "the second install left the damaged ${damaged} in place")
endif()

file(GLOB_RECURSE found RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT found)
list(SORT EXPECTED)
if(NOT found STREQUAL EXPECTED)
  message(FATAL_ERROR "installed:\n  ${found}\nexpected:\n  ${EXPECTED}")
endif()
message(STATUS "installed into ${PREFIX}: ${found}")
