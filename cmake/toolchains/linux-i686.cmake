# 32-bit x86 Linux with the build machine's own compiler (g++-multilib):
#   cmake --preset i386
# The project's options add -msse2 -mfpmath=sse for this processor, as for
# 32-bit Windows. Only the engine's side is built (the headless platform
# backend): the desktop libraries exist for the build machine alone.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# In the *_INIT flags, so that a preset's own CMAKE_CXX_FLAGS_<CONFIG> add to
# them; a preset must not set CMAKE_CXX_FLAGS itself, which would drop -m32.
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

# Programs of this build that the build or ctest runs: natively where the
# kernel runs 32-bit programs, else under user-mode emulation.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/i386-run)
