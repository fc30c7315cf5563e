# What the Windows cross builds share; each toolchain file names its architecture in
# DEMO_MINGW_ARCH first. Programs are built with Debian's g++-mingw-w64 compilers and, where Wine
# is installed, tested under it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR "${DEMO_MINGW_ARCH}")

# The -posix variants: the default win32 thread model has no std::thread or std::mutex, and
# GoogleTest needs them.
find_program(DEMO_MINGW_CXX "${DEMO_MINGW_ARCH}-w64-mingw32-g++-posix")
if(NOT DEMO_MINGW_CXX)
  string(REPLACE "_" "-" demo_mingw_package "g++-mingw-w64-${DEMO_MINGW_ARCH}")
  message(FATAL_ERROR "The MinGW-w64 cross compiler ${DEMO_MINGW_ARCH}-w64-mingw32-g++-posix "
    "was not found. Install it (on Debian, as root: apt-get install ${demo_mingw_package}) and "
    "configure again.")
endif()
set(CMAKE_C_COMPILER "${DEMO_MINGW_ARCH}-w64-mingw32-gcc-posix")
set(CMAKE_CXX_COMPILER "${DEMO_MINGW_CXX}")
set(CMAKE_RC_COMPILER "${DEMO_MINGW_ARCH}-w64-mingw32-windres")

# Look for libraries and packages only among the Windows ones, never the host's.
set(CMAKE_FIND_ROOT_PATH "/usr/${DEMO_MINGW_ARCH}-w64-mingw32")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Each .exe carries its runtime, so it needs no MinGW DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Configuring and building need no Wine; only running the tests does. Every run under Wine uses
# the build folder's own prefix, so that the 64-bit and 32-bit builds never share one and no
# prefix of the user's is touched; the tests make it and run its server (tests/CMakeLists.txt).
find_program(DEMO_WINE wine)
find_program(DEMO_WINESERVER wineserver)
set(DEMO_WINEPREFIX "${CMAKE_BINARY_DIR}/wine")
if(DEMO_WINE AND DEMO_WINESERVER)
  set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_COMMAND};-E;env;WINEPREFIX=${DEMO_WINEPREFIX};WINEDEBUG=-all;${DEMO_WINE}")
endif()
