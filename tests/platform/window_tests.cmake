# Test properties for programs that start an X server and draw with OpenGL:
# a time limit, and the sanitizer told to leave the system libraries' own
# allocations and threads alone (appended to any options already set).
if(QZ5M_SANITIZE MATCHES "thread")
  set(qz5m_window_test_environment
    "TSAN_OPTIONS=string_append::suppressions=${CMAKE_CURRENT_LIST_DIR}/system_library_races.supp")
else()
  set(qz5m_window_test_environment
    "LSAN_OPTIONS=string_append::suppressions=${CMAKE_CURRENT_LIST_DIR}/system_library_leaks.supp")
endif()
set(qz5m_window_test_properties TIMEOUT 120 ENVIRONMENT_MODIFICATION "${qz5m_window_test_environment}")
