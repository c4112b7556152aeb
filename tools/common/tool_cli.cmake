# What every tool's command line and outputs share: the option parser and
# its --help, the one safe way to write an output, the handling of the
# signals that end a process, and the terminal. Standard library only, with
# a small POSIX or Win32 layer; included from here and, when the tools are
# not built, through the song compiler (assets/ always builds it).
set(tool_cli_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(qz5m_tool_cli STATIC
  ${tool_cli_dir}/command_line.cpp
  ${tool_cli_dir}/command_line_docs.cpp
  ${tool_cli_dir}/input_file.cpp
  ${tool_cli_dir}/output_file.cpp
  ${tool_cli_dir}/terminal.cpp
  ${tool_cli_dir}/termination.cpp
  ${tool_cli_dir}/tool_conventions.cpp)
target_include_directories(qz5m_tool_cli PUBLIC ${tool_cli_dir})
target_compile_definitions(qz5m_tool_cli PRIVATE QZ5M_VERSION="${PROJECT_VERSION}")
# Quoted input goes through the engine's filter for song texts.
target_link_libraries(qz5m_tool_cli PUBLIC qz5m_module)
