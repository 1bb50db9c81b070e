# Packs the demo catalogue once for the package tests: cmake -DBUILD=<build> -DOUT=<folder> -P PackTheDemo.cmake
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND cpack -G DEB -B "${OUT}" WORKING_DIRECTORY "${BUILD}" RESULT_VARIABLE result
                OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed (${result}):\n${output}")
endif()
