# Runs a generator and keeps what it prints as a file, and gzipped beside it
# (gzip -9n: no name or time inside, so the same page gives the same bytes).
#   cmake -DGENERATOR=<program> [-DARGUMENT=<one argument>] -DOUTPUT=<file> [-DGZIP=<gzip>] -P write_document.cmake
execute_process(COMMAND ${GENERATOR} ${ARGUMENT} OUTPUT_FILE ${OUTPUT}.new RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT}.new)
  message(FATAL_ERROR "${GENERATOR} ${ARGUMENT} failed: ${result}")
endif()
file(RENAME ${OUTPUT}.new ${OUTPUT})
if(GZIP)
  execute_process(COMMAND ${GZIP} -9n -c ${OUTPUT} OUTPUT_FILE ${OUTPUT}.gz RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${GZIP} ${OUTPUT} failed: ${result}")
  endif()
endif()
