# 32-bit Windows with Debian's mingw-w64:
#   cmake --preset win32   (or -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-i686.cmake)
# The project's options add -msse2 -mfpmath=sse for this processor, so the
# floats match the 64-bit and Linux builds instead of x87's excess precision.
set(QZ5M_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

# Programs of this build that the build or ctest runs go through Wine's
# 32-bit loader (package wine32:i386).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run 32)
