# Shared part of the mingw-w64 cross toolchains; the including file sets
# QZ5M_MINGW_TRIPLE and CMAKE_SYSTEM_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Windows)

# The posix thread-model variant of Debian's mingw-w64 compilers: the win32
# variant's standard library has no std::mutex or std::thread, which
# GoogleTest needs. Its threading library is linked in statically below.
set(CMAKE_C_COMPILER ${QZ5M_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QZ5M_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QZ5M_MINGW_TRIPLE}-windres)

# Libraries and headers come from the mingw-w64 sysroot only; helper
# programs (the compiler, windres) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QZ5M_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything static (libgcc, libstdc++, winpthread), so that the
# executables import only DLLs that every Windows installation has.
#
# CRT_fp8.o: the start-up leaves the x87 unit as Windows sets up every
# thread (53-bit precision), as programs of the system's own compiler run.
# The default (CRT_fp10.o) switches the main thread alone to 64 bits, and
# the C library's sin, cos and pow, computed there on the x87 unit, then
# gave other results on the main thread than on the audio thread.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -l:CRT_fp8.o")
