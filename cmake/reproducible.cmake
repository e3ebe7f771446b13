# The same source makes the same files, byte for byte, wherever it is
# checked out and built: a user can rebuild a release and compare, and
# scripts/check-reproducible does so on every run of scripts/test.
#
# No folder in the output: __FILE__ and debug information name sources
# from the top of the source tree (./module/Module.cpp), and generated ones
# and the compiler's working folder from the top of the build folder (the
# later map wins for a build folder inside the source tree). In the builds
# without debug information, the ones that ship: a build with it (the
# sanitize and memcheck presets) keeps the full paths, for the debugger.
add_compile_options(
  "$<$<CONFIG:Release,MinSizeRel>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.>"
  "$<$<CONFIG:Release,MinSizeRel>:-ffile-prefix-map=${CMAKE_BINARY_DIR}=.>")
# No time stamp in a PE file's headers (the linker writes the link's time
# there by default, in the COFF header and the export directory).
if(WIN32)
  add_link_options(-Wl,--no-insert-timestamp)
endif()
# Archives without dates, owners or modes (D), whatever the binutils'
# default.
foreach(lang C CXX)
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcD <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qD <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_FINISH "<CMAKE_RANLIB> -D <TARGET>")
endforeach()
