# A module author's calls, the same in this project's build and in the
# installed package (lib/cmake/se_sdk2, which find_package(se_sdk2) reads):
#
#   se_sdk2_add_module(NAME SOURCES file... [OUTPUT_DIRECTORY dir])
#       builds NAME.sem, a module file as the format wants it: on Windows a
#       32-bit DLL with the runtime linked in, exporting getModuleProperties
#       and makeModule by name at ordinals 1 and 2 (the export list is
#       written here, the author writes no .def), without a time stamp;
#       natively a shared object exporting the same two names, for
#       development. Either build, the same sources give the same bytes in
#       any folder. A check after every link fails the build, with a line
#       naming the culprit, when the file exports anything else or, on
#       Windows, imports a DLL other than KERNEL32.dll and msvcrt.dll.
#       The file lands in OUTPUT_DIRECTORY, by default the top of the build
#       folder. NAME is an ordinary target: link more to it as to any other.
#
#   se_sdk2_add_module(NAME SOURCES file... WHOLE_FILE [OUTPUT_DIRECTORY dir])
#       the same, with every object of the file compiled for it: the
#       binding's sources are compiled with SOURCES, and on Windows the
#       whole file is optimised at its link (-flto), which leaves out what
#       no single object can tell is unused, such as the table of virtual
#       operations of a class that is only ever a base. SOURCES must
#       then hold all of the module's code: the 32-bit MinGW linker refuses a
#       file that mixes objects compiled this way with others that define
#       the same inline functions, as a library made by
#       se_sdk2_add_module_code does. The module's classes can still be
#       compiled once more into such a library for unit tests.
#
#   se_sdk2_add_module_code(NAME SOURCES file...)
#       a static library of a module's own classes, compiled as the module
#       file's objects are and linked to the binding, so that the module and
#       its unit tests share them: link NAME to both.
#
#   se_sdk2_add_validate_test(NAME [ARGS option...])
#       registers the CTest test validate_NAME: modhost validate on NAME.sem
#       (through the cross build's emulator, wine, for the 32-bit build),
#       with its reports in the build folder as NAME.validate.json and
#       NAME.validate.xml (JUnit). ARGS go to validate as they are
#       (--only, --seed, --cycles, ...).
#
# What they rely on, which the including file sets up first:
#   se_sdk2::se_sdk2      the binding, compiled as module code
#   se_sdk2::module_code  the compile options of every object in a module file
#   se_sdk2::module_link  the link options of the module file
#   SE_SDK2_MODHOST       the modhost program of the platform being built for
#                         (a path or a generator expression), for the tests
include_guard(GLOBAL)

set(SE_SDK2_CHECK_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/se_sdk2_check_module.cmake)

# What every object of a module file is compiled with beyond the size
# options: the binding's own sources get it too (se_sdk2_binding_options).
# Each target gets it, not the directory, because an author's project is not
# ours: its other targets keep their own settings.
function(se_sdk2_reproducible target)
  # No folder in a build without debug information (Release, MinSizeRel or
  # none named): __FILE__ and whatever else names a source name it from the
  # top of its tree, so another checkout or build folder makes the same
  # bytes. A build with debug information keeps the full paths, for the
  # debugger.
  foreach(folder IN ITEMS ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${ARGN})
    target_compile_options(${target} PRIVATE "$<$<NOT:$<CONFIG:Debug,RelWithDebInfo>>:-ffile-prefix-map=${folder}=.>")
  endforeach()
  # IEEE double without fused multiply-adds, so the native and the 32-bit
  # builds compute the same results bit for bit.
  target_compile_options(${target} PRIVATE -ffp-contract=off)
endfunction()

# The binding's library is compiled as the module files it goes into, and
# passes on what a class derived from it must be compiled with. FOLDERS:
# more folders of its sources to leave out of the output, as above.
function(se_sdk2_binding_options target)
  target_link_libraries(${target} PRIVATE se_sdk2::module_code)
  # The module's code throws nothing and catches nothing.
  target_compile_options(${target} PUBLIC $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions>)
  # Nothing asks for type information, and on 32-bit Windows the statically
  # linked runtime behind it is most of a small DLL. Public, because a class
  # derived from the binding must be compiled the same way: it would
  # otherwise refer to the bases' type information, which is then never
  # made. The native build keeps it for the sanitizers' checks of dynamic
  # types.
  if(WIN32)
    target_compile_options(${target} PUBLIC $<$<COMPILE_LANGUAGE:CXX>:-fno-rtti>)
  endif()
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_compile_features(${target} PUBLIC cxx_std_17)
  se_sdk2_reproducible(${target} ${ARGN})
endfunction()

function(se_sdk2_add_module name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "WHOLE_FILE" "OUTPUT_DIRECTORY" "SOURCES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "se_sdk2_add_module(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "se_sdk2_add_module(${name}): no SOURCES")
  endif()
  if(NOT arg_OUTPUT_DIRECTORY)
    set(arg_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  endif()

  add_library(${name} MODULE ${arg_SOURCES})
  if(WIN32)
    # The export directory names the file, and the two exports take
    # ordinals 1 and 2 in this order: hosts that resolve by ordinal rely on
    # it.
    set(def ${CMAKE_CURRENT_BINARY_DIR}/${name}.def)
    file(CONFIGURE OUTPUT ${def} CONTENT "LIBRARY \"${name}.sem\"\nEXPORTS\n    getModuleProperties @1\n    makeModule @2\n")
    target_sources(${name} PRIVATE ${def})
    # The compiler's runtime linked in: a host's machine has no MinGW
    # runtime DLLs. No time stamp in the headers (the linker writes the
    # link's time there by default, in the COFF header and the export
    # directory).
    target_link_options(${name} PRIVATE -static -Wl,--no-insert-timestamp)
  else()
    # Every symbol the module needs is its own or a system library's: an
    # undefined one would only show when a host loads the file.
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  target_link_libraries(${name} PRIVATE se_sdk2::module_code se_sdk2::module_link)
  if(arg_WHOLE_FILE)
    se_sdk2_whole_file(${name})
  endif()
  # The binding goes last on the link line, after whatever the caller links
  # to the module below this call: a library of the author's own that
  # derives from the binding must come before it for a one-pass linker, and
  # the file's layout follows the order the archives are searched in.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL target_link_libraries [[${name}]] PRIVATE se_sdk2::se_sdk2)")
  # Only the two exports leave the file; the binding marks them visible.
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".sem" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${arg_OUTPUT_DIRECTORY}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  se_sdk2_reproducible(${name})

  # The file's own tables, read after every link. On failure the file is
  # removed, so that nothing picks up a module that breaks the rules, and
  # the next build links it again.
  if(WIN32)
    set(tool ${CMAKE_OBJDUMP})
  else()
    set(tool ${CMAKE_NM})
  endif()
  if(NOT tool)
    message(FATAL_ERROR "se_sdk2_add_module(${name}): no objdump/nm found (CMAKE_OBJDUMP, CMAKE_NM) to check the file with")
  endif()
  if(WIN32)
    set(platform windows)
  else()
    set(platform native)
  endif()
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DTOOL=${tool} -DPLATFORM=${platform} -DMODULE=$<TARGET_FILE:${name}>
      -P ${SE_SDK2_CHECK_SCRIPT}
    VERBATIM)
endfunction()

# The binding's sources compiled into TARGET itself, and TARGET optimised
# as one program at its link. The binding's library is still linked, for its
# headers and options; every symbol of it is then the target's own, so the
# linker takes nothing from the archive. In the installed package the
# sources are under SE_SDK2_PREFIX, which leaves the output as the
# binding's own library does.
function(se_sdk2_whole_file target)
  get_target_property(sources se_sdk2::se_sdk2 SOURCES)
  get_target_property(folder se_sdk2::se_sdk2 SOURCE_DIR)
  list(TRANSFORM sources PREPEND ${folder}/ REGEX "^[^/]")
  target_sources(${target} PRIVATE ${sources})
  target_link_libraries(${target} PRIVATE se_sdk2::module_whole)
  se_sdk2_reproducible(${target} ${SE_SDK2_PREFIX})
endfunction()

function(se_sdk2_add_module_code name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_SOURCES)
    message(FATAL_ERROR "se_sdk2_add_module_code(${name} SOURCES file...): ${arg_UNPARSED_ARGUMENTS}")
  endif()
  add_library(${name} STATIC ${arg_SOURCES})
  target_link_libraries(${name} PUBLIC se_sdk2::se_sdk2 PRIVATE se_sdk2::module_code)
  # It goes into a shared module: position-independent, and nothing of it
  # visible outside the file.
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  se_sdk2_reproducible(${name})
endfunction()

function(se_sdk2_add_validate_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "ARGS")
  if(NOT SE_SDK2_MODHOST)
    message(FATAL_ERROR "se_sdk2_add_validate_test(${name}): no modhost for this build; "
      "install modhost beside the package (bin/modhost, bin/modhost.exe for the 32-bit build) or set SE_SDK2_MODHOST")
  endif()
  set(emulator "")
  if(CMAKE_CROSSCOMPILING)
    set(emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
  set(reports ${CMAKE_CURRENT_BINARY_DIR}/${name}.validate)
  add_test(NAME validate_${name}
    COMMAND ${emulator} ${SE_SDK2_MODHOST} validate $<TARGET_FILE:${name}> ${arg_ARGS}
      --json ${reports}.json --junit ${reports}.xml)
  # The test passes on validate's status 0, SUCCESS (a warning is a remark,
  # not a breach) and fails on any other. A whole run at the defaults takes
  # seconds, natively and under wine; the limit is for a module that hangs
  # in every check.
  set_tests_properties(validate_${name} PROPERTIES TIMEOUT 900)
endfunction()
