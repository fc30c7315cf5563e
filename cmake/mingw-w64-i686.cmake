# 32-bit Windows, cross-built on Debian with g++-mingw-w64-i686. Its floating point is the x87's,
# the model furthest from x86-64's SSE.
set(DEMO_MINGW_ARCH i686)
include("${CMAKE_CURRENT_LIST_DIR}/MinGW.cmake")
