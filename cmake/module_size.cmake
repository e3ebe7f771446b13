# How a module file is compiled and linked for size: the host loads every
# module file at start-up, so the DLL should weigh little more than an
# empty one. Nothing here changes behaviour (the arithmetic stays IEEE
# double without contraction, SSE2 on 32-bit). The native build keeps its
# defaults, so the sanitizers keep their type checks and the benchmarks
# measure the fastest code. The binding, the module and the benchmarks'
# floor DLL are all built with these two:
#   kx_module_code  the compile options, for every object in a module file;
#   kx_module_link  the link options, for the module file itself.
add_library(kx_module_code INTERFACE)
add_library(kx_module_link INTERFACE)
if(WIN32)
  # Size over speed, and every function and datum in its own section so the
  # linker can drop what nothing reaches.
  target_compile_options(kx_module_code INTERFACE
    $<$<COMPILE_LANGUAGE:CXX>:-Os -ffunction-sections -fdata-sections>)
  target_link_options(kx_module_link INTERFACE -Wl,--gc-sections -s)
  # A link map beside each module file (build/<preset>/<target>.map) says
  # which archive members the runtime contributes; scripts/bench reads the
  # module's and the floor DLL's. It changes nothing in the file.
  target_link_options(kx_module_link INTERFACE
    "-Wl,-Map=${CMAKE_BINARY_DIR}/$<TARGET_PROPERTY:NAME>.map")
endif()
