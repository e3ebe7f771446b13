# Run after every link of a module file (se_sdk2_add_module): reads the
# file's tables as a loader sees them and fails the build, one line per
# fault, when they break the format's rules. The faulty file is removed.
#   cmake -DTOOL=objdump|nm -DPLATFORM=windows|native -DMODULE=file -P se_sdk2_check_module.cmake
#
# Windows (objdump -p): the export directory names the file; it exports
# getModuleProperties at ordinal 1 and makeModule at ordinal 2 and no other
# name; it imports KERNEL32.dll and msvcrt.dll only, so that it loads in a
# host on a machine with no compiler runtime installed (a C++ runtime DLL,
# libstdc++-6.dll or libgcc_s_dw2-1.dll, means the runtime was linked
# shared).
# Native (nm -D): it defines getModuleProperties and makeModule and exports
# nothing else.
get_filename_component(file_name ${MODULE} NAME)
set(faults "")

if(PLATFORM STREQUAL "windows")
  execute_process(COMMAND ${TOOL} -p ${MODULE} OUTPUT_VARIABLE tables ERROR_VARIABLE error RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${file_name}: ${TOOL} -p could not read it: ${error}")
  endif()

  string(REGEX MATCH "\nName[ \t]+[0-9a-fA-F]+ ([^\n]*)\n" named "${tables}")
  if(NOT CMAKE_MATCH_1 STREQUAL file_name)
    list(APPEND faults "${file_name}: the export directory names the file \"${CMAKE_MATCH_1}\", not \"${file_name}\"")
  endif()
  string(REGEX MATCH "Ordinal Base[ \t]+([0-9]+)\n" base "${tables}")
  set(base "${CMAKE_MATCH_1}")
  if(NOT base)
    set(base 0)
  endif()
  # The name table lists each exported name with its ordinal less the base.
  string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([ \t]+\\[[ 0-9]+\\] [^\n]*\n)*" names "${tables}")
  string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" entries "${names}")
  set(exported "")
  foreach(entry IN LISTS entries)
    string(REGEX MATCH "\\[ *([0-9]+)\\] (.+)" parts "${entry}")
    math(EXPR ordinal "${CMAKE_MATCH_1} + ${base}")
    list(APPEND exported "${CMAKE_MATCH_2}@${ordinal}")
  endforeach()
  if(NOT exported STREQUAL "getModuleProperties@1;makeModule@2")
    if(exported)
      string(REPLACE ";" ", " shown "${exported}")
      string(REPLACE "@" " at ordinal " shown "${shown}")
    else()
      set(shown "no name")
    endif()
    list(APPEND faults "${file_name}: exports ${shown}, but a module file exports getModuleProperties at ordinal 1 and makeModule at ordinal 2, and no other name")
  endif()

  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${tables}")
  foreach(import IN LISTS imports)
    string(REPLACE "DLL Name: " "" dll "${import}")
    string(STRIP "${dll}" dll)
    string(TOLOWER "${dll}" lower)
    if(lower MATCHES "^(kernel32|msvcrt)\\.dll$")
      continue()
    endif()
    if(lower MATCHES "^(libstdc\\+\\+|libgcc|libwinpthread|msvcp|vcruntime|libc\\+\\+|libunwind)")
      set(why "a compiler runtime DLL, which a host's machine need not have: link the runtime statically (-static)")
    else()
      set(why "a module file may import only KERNEL32.dll and msvcrt.dll")
    endif()
    list(APPEND faults "${file_name}: imports ${dll}, ${why}")
  endforeach()
else()
  execute_process(COMMAND ${TOOL} -D --defined-only --extern-only ${MODULE}
    OUTPUT_VARIABLE symbols ERROR_VARIABLE error RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${file_name}: ${TOOL} -D could not read it: ${error}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
  set(exported "")
  foreach(line IN LISTS lines)
    # "address type name"; the absolute symbols the linker adds are not
    # the module's.
    if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) ([^ ]+)$" AND NOT CMAKE_MATCH_1 STREQUAL "A")
      list(APPEND exported "${CMAKE_MATCH_2}")
    endif()
  endforeach()
  list(SORT exported)
  if(NOT exported STREQUAL "getModuleProperties;makeModule")
    string(REPLACE ";" ", " shown "${exported}")
    list(APPEND faults "${file_name}: exports ${shown}, but a module file exports getModuleProperties and makeModule and no other name")
  endif()
endif()

# Each fault on a line of its own, as it stands, for the build log.
if(faults)
  file(REMOVE ${MODULE})
  foreach(fault IN LISTS faults)
    message(NOTICE "error: ${fault}")
  endforeach()
  message(FATAL_ERROR "${file_name} breaks the rules of a module file, and was removed")
endif()
