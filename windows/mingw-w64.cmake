# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (package
# g++-mingw-w64-x86-64-posix): the posix flavour, whose C++ runtime has
# std::thread and the like.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TILVERO_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TILVERO_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TILVERO_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TILVERO_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TILVERO_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
