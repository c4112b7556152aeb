# The song compiler's targets. Included from here and, when the tools are not
# built, from assets/ (which always needs the compiler to make the image).
set(songc_dir ${CMAKE_CURRENT_LIST_DIR})
if(NOT TARGET qz5m_tool_cli)
  include(${songc_dir}/../common/tool_cli.cmake)
endif()
add_library(qz5m_songc STATIC
  ${songc_dir}/arrangement.cpp
  ${songc_dir}/budget_report.cpp
  ${songc_dir}/cell_text.cpp
  ${songc_dir}/lint.cpp
  ${songc_dir}/perceived_pitch.cpp
  ${songc_dir}/song_compile.cpp
  ${songc_dir}/song_parser.cpp
  ${songc_dir}/source_lines.cpp
  ${songc_dir}/xm_image.cpp)
# The budget report shows names as a terminal may show them.
target_link_libraries(qz5m_songc PUBLIC qz5m_tool_cli)
add_executable(songc ${songc_dir}/main.cpp)
target_link_libraries(songc PRIVATE qz5m_songc qz5m_tool_cli)
set_target_properties(songc PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools/songc)
# Measures rendered instruments (fundamental, tuning, loop points) while the
# song is being tuned; not part of the build of the image.
add_executable(songc-measure ${songc_dir}/sample_measure.cpp)
target_link_libraries(songc-measure PRIVATE qz5m_songc qz5m_tool_cli)
set_target_properties(songc-measure PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools/songc)
