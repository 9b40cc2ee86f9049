# cmake -DINPUT=font.psf.gz -DOUTPUT=font.psf -P gunzip.cmake
# Build step: unpack a packaged console font for font_generator.
execute_process(COMMAND ${GZIP} -dc ${INPUT} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "cannot unpack ${INPUT}: ${result}")
endif()
