# Headless backend: what the engine, the renderer and their tests ask of the
# system, without the desktop libraries (for targets that lack them, such as
# the 32-bit x86 build of the engine). Resources and threads as on Linux; no
# audio device ever opens; no windows, fonts or OpenGL, so the program itself
# and its window tests are not built.
target_sources(qz5m_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../linux/resource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../linux/thread.cpp)
find_package(Threads REQUIRED)
target_link_libraries(qz5m_platform PUBLIC Threads::Threads)

# Resources carried inside executables (platform::findResource).
include(${CMAKE_CURRENT_LIST_DIR}/../linux/embed_resource.cmake)

if(QZ5M_BUILD_TESTS AND CMAKE_CROSSCOMPILING)
  include(${PROJECT_SOURCE_DIR}/cmake/googletest.cmake)
endif()
