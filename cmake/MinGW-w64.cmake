# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/MinGW-w64.cmake
# The posix flavour of the compiler has std::thread and std::mutex, which the core uses.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARNBECK_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TARNBECK_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARNBECK_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TARNBECK_MINGW_PREFIX}-windres)

# Libraries and headers come from the cross compiler's own tree only.
set(CMAKE_FIND_ROOT_PATH /usr/${TARNBECK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs carry their C++ runtime and threads library inside: they run on a bare Windows
# (or Wine) without the compiler's DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
