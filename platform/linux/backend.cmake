# Linux backend: SDL2 for windows, events, message boxes and audio; OpenGL
# and GLU from Mesa; fontconfig and FreeType for the outline font.
find_package(SDL2 REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
find_package(Freetype REQUIRED)
find_package(Fontconfig REQUIRED)
find_package(Threads REQUIRED)
if(NOT TARGET OpenGL::GLU)
  message(FATAL_ERROR "GLU not found (libglu1-mesa-dev)")
endif()
target_link_libraries(qz5m_platform
  PUBLIC Threads::Threads
  PRIVATE SDL2::SDL2 OpenGL::GL OpenGL::GLU Freetype::Freetype Fontconfig::Fontconfig)

# Resources carried inside executables (platform::findResource).
include(${CMAKE_CURRENT_LIST_DIR}/embed_resource.cmake)
