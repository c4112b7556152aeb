# Debian ships GoogleTest for the build machine only, and its sources. A
# cross build (Windows, 32-bit Linux) compiles those sources for its target
# and lets the test tree's find_package(GTest) see the result.
set(QZ5M_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for the target")
if(NOT EXISTS ${QZ5M_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${QZ5M_GOOGLETEST_SOURCE} (package googletest)")
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${QZ5M_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# GoogleTest names its targets GTest::gtest, GTest::gtest_main, GTest::gmock
# and GTest::gmock_main itself, as its installed package does.

# A package configuration that only confirms the targets above.
set(config_dir ${CMAKE_BINARY_DIR}/googletest-config)
file(WRITE ${config_dir}/GTestConfig.cmake
  "# Generated: GoogleTest is built inside this tree for the target.\n"
  "set(GTest_FOUND TRUE)\n")
set(GTest_DIR ${config_dir} CACHE PATH "GoogleTest built for the target" FORCE)
