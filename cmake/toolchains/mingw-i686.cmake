# 32-bit Windows with Debian's mingw-w64:
#   cmake --preset win32   (or -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-i686.cmake)
# The project's options add -msse2 -mfpmath=sse for this processor, so the
# floats match the 64-bit and Linux builds instead of x87's excess precision.
set(QZ5M_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
