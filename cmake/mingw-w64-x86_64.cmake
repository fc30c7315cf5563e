# 64-bit Windows, cross-built on Debian with g++-mingw-w64-x86-64.
set(DEMO_MINGW_ARCH x86_64)
include("${CMAKE_CURRENT_LIST_DIR}/MinGW.cmake")
