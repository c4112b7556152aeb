# Checks the shared library's dynamic symbol table against the API header:
# every function declared there is exported, and nothing else is (no
# engine internals, no C++ library instantiations). Also the SONAME.
#   cmake -DLIBRARY=libqz5m.so -DHEADER=qz5m.h -P export_table.cmake
execute_process(COMMAND nm -D --defined-only ${LIBRARY} OUTPUT_VARIABLE table RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "nm could not read ${LIBRARY}")
endif()
string(REGEX MATCHALL "[0-9a-f]+ [A-Za-z] [^\n]+" lines "${table}")
set(exported "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-f]+ ([A-Za-z]) (.+)$" "\\1;\\2" fields "${line}")
  list(GET fields 0 kind)
  list(GET fields 1 name)
  # Version nodes (A) are no symbols of ours.
  if(NOT kind STREQUAL "A")
    list(APPEND exported ${name})
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/Qz5mApiFunctions.cmake)
qz5m_api_functions(${HEADER} declared)
list(SORT exported)
list(SORT declared)
list(LENGTH declared count)
if(NOT exported STREQUAL declared)
  set(extra ${exported})
  list(REMOVE_ITEM extra ${declared})
  set(missing ${declared})
  list(REMOVE_ITEM missing ${exported})
  message(FATAL_ERROR "export table differs from the API\n  exported, not declared: ${extra}\n  declared, not exported: ${missing}")
endif()

execute_process(COMMAND objdump -p ${LIBRARY} OUTPUT_VARIABLE dynamic)
if(NOT dynamic MATCHES "SONAME +libqz5m\\.so\\.[0-9]+\n")
  message(FATAL_ERROR "no versioned SONAME libqz5m.so.N in ${LIBRARY}")
endif()
message(STATUS "${count} functions exported, nothing else")
