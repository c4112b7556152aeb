# qz5m_api_functions(<header> <variable>): the names of the functions the
# library's API header declares (every QZ5M_API declaration), in its order.
# Works in script mode too (cmake -P).
function(qz5m_api_functions header variable)
  file(READ ${header} text)
  string(REGEX MATCHALL "QZ5M_API[^;(]*[ *](qz5m_[a-z0-9_]+)\\(" declarations "${text}")
  set(names "")
  foreach(declaration IN LISTS declarations)
    string(REGEX REPLACE ".*[ *](qz5m_[a-z0-9_]+)\\($" "\\1" name "${declaration}")
    list(APPEND names ${name})
  endforeach()
  list(LENGTH names count)
  if(count LESS 20)
    message(FATAL_ERROR "the declarations of ${header} were not found: ${names}")
  endif()
  set(${variable} ${names} PARENT_SCOPE)
endfunction()
