# Win32 backend: user32 windows and message boxes, GDI and WGL for the
# context and the outline font, OpenGL 1.1 and GLU from the system, winmm
# for the wave-out device, kernel32 for resources and threads.
target_compile_definitions(qz5m_platform PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX)
target_link_libraries(qz5m_platform PUBLIC opengl32 glu32 gdi32 user32 winmm kernel32)

# The program is a windowed one (WinMain, no console). Its target is made
# later, in shell/, so the property is set once the whole tree is read.
function(qz5m_win32_windowed_program target)
  if(TARGET ${target})
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL qz5m_win32_windowed_program qz5m)

# Resources carried inside executables (platform::findResource).
include(${CMAKE_CURRENT_LIST_DIR}/embed_resource.cmake)

if(QZ5M_BUILD_TESTS)
  include(${PROJECT_SOURCE_DIR}/cmake/googletest.cmake)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tests)
endif()
