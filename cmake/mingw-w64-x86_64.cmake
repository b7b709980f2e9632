# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64).
#
# The -posix compilers: the parallel page builds use std::thread, which GCC 12
# offers on MinGW only with the POSIX thread model (winpthreads).
# The run-time is linked statically (libgcc, libstdc++, winpthreads), so the
# .exe files run on a Windows machine with nothing installed beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KARTOWNIK_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KARTOWNIK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KARTOWNIK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KARTOWNIK_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KARTOWNIK_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

