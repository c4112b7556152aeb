# Project-wide compiler settings.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

# Warnings are errors only where a developer asks for it; the code is kept
# clean under -Wall -Wextra.
option(QZ5M_WERROR "Treat warnings as errors" OFF)
add_compile_options(-Wall -Wextra)
if(QZ5M_WERROR)
  add_compile_options(-Werror)
endif()

# Floating point: the synthesizer and the mixer are specified to the bit.
# No contraction into fused multiply-adds, no fast-math, and SSE2 arithmetic
# (x87 keeps excess precision and would change every rounding).
add_compile_options(-ffp-contract=off -fno-fast-math)
# GCC 12's basic-block vectorizer drops the single-precision rounding of
# value pairs such as (double)(float)(integer * constant) at -O2 (12.2:
# float(1000000007 * 0.1) comes out as 100000000.7); the mixer's gains and
# the synthesizer's stores depend on that rounding.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-fno-tree-slp-vectorize)
endif()
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$" AND NOT EMSCRIPTEN)
  add_compile_options(-msse2 -mfpmath=sse)
endif()
# WebAssembly (which Emscripten's toolchain calls x86): its arithmetic is
# IEEE single and double as written. Memory running out is an exception the
# library turns into a status, so exceptions are WebAssembly's own rather
# than the default that aborts on every throw.
if(EMSCRIPTEN)
  add_compile_options(-fwasm-exceptions "SHELL:-include ${PROJECT_SOURCE_DIR}/web/toolchain_gaps.h")
  add_link_options(-fwasm-exceptions)
endif()

# Sanitizer builds: QZ5M_SANITIZE=address,undefined or thread.
set(QZ5M_SANITIZE "" CACHE STRING "Sanitizers to build with (e.g. address,undefined or thread)")
if(QZ5M_SANITIZE)
  add_compile_options(-fsanitize=${QZ5M_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${QZ5M_SANITIZE})
endif()

# Engine libraries pick up their headers relative to the source root,
# e.g. #include "module/song.h".
include_directories(${PROJECT_SOURCE_DIR})

# One static library per engine folder, made of every source file in it but
# those named after EXCLUDE (the few that reach the platform layer, built as
# libraries of their own).
function(qz5m_engine_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "EXCLUDE")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded IN LISTS arg_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  # Compiled once for every use: the programs and tools link the static
  # library, the shared engine library takes the objects themselves, hence
  # position-independent code, with nothing visible outside it but its API.
  add_library(${name}_objects OBJECT ${sources})
  set_target_properties(${name}_objects PROPERTIES
    POSITION_INDEPENDENT_CODE ON C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  add_library(${name} STATIC $<TARGET_OBJECTS:${name}_objects>)
endfunction()
