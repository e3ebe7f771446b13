# Runs one program (through the emulator when cross-compiled) and checks
# its exit status and its output.
#   -DPROGRAM=... -DARGS=a;b;c -DEXPECT_CODE=N [-DEXPECT_REGEX=...]...
#   [-DEMULATOR=...] [-DREJECT_REGEX=...]
set(command ${PROGRAM} ${ARGS})
if(EMULATOR)
  set(command ${EMULATOR} ${command})
endif()
execute_process(COMMAND ${command} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT "${code}" STREQUAL "${EXPECT_CODE}")
  message(FATAL_ERROR "exit status ${code}, expected ${EXPECT_CODE}")
endif()
foreach(pattern IN LISTS EXPECT_REGEX)
  if(NOT "${out}${err}" MATCHES "${pattern}")
    message(FATAL_ERROR "the output lacks: ${pattern}")
  endif()
endforeach()
foreach(pattern IN LISTS REJECT_REGEX)
  if("${out}${err}" MATCHES "${pattern}")
    message(FATAL_ERROR "the output has: ${pattern}")
  endif()
endforeach()
