# Builds one target that must not build: the build fails, its output has a
# line matching EXPECT, and the file the link made is gone.
#   cmake -DBUILD=dir -DTARGET=name -DFILE=path -DEXPECT=regex -P expect_build_failure.cmake
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target ${TARGET}
  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
if(status EQUAL 0)
  message(FATAL_ERROR "${TARGET} built, but must fail:\n${output}")
endif()
if(NOT output MATCHES "${EXPECT}")
  message(FATAL_ERROR "${TARGET} failed without a line matching \"${EXPECT}\":\n${output}")
endif()
if(EXISTS ${FILE})
  message(FATAL_ERROR "${TARGET} failed, but ${FILE} is still there")
endif()
string(REGEX MATCH "[^\n]*${EXPECT}[^\n]*" line "${output}")
message(STATUS "${TARGET}: ${line}")
