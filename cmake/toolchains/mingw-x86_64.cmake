# 64-bit Windows with Debian's mingw-w64:
#   cmake --preset win64   (or -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-x86_64.cmake)
# SSE2 is the x86-64 baseline; contraction stays off through the project's options.
set(QZ5M_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

# Programs of this build that the build or ctest runs go through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run 64)
