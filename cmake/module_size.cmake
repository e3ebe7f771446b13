# How a module file is compiled and linked: the host loads every module
# file at start-up and calls into the GUI side on every mouse movement, so
# the DLL should weigh little more than an empty one and reach the host's
# calls with little in between. Nothing here changes behaviour (the
# arithmetic stays IEEE double without contraction, SSE2 on 32-bit). The
# native build keeps its defaults, so the sanitizers keep their type checks
# and the benchmarks measure the fastest code. The binding, the module and
# the benchmarks' floor DLL are all built with these:
#   kx_module_code  the compile options, for every object in a module file;
#   kx_module_link  the link options, for the module file itself;
#   kx_module_whole link-time optimisation, for a module file whose every
#                   object is compiled for it (and so for the floor DLL).
# The options themselves are in the lists below, for a build of
# another module file that does not link these targets.
#
# Chosen by measurement under wine (docs/performance.md, "The shipped
# DLL's flags"):
#   -Os, one section per function and datum, and --gc-sections: size over
#     speed, and the linker drops what nothing reaches. The hot path is not
#     slower for it: the binding keeps every pin access in line at any
#     level, which is what -O2 gave it; -O2 on the mapping's file measured
#     the same and costs 512 bytes;
#   no unwind tables: the module throws and catches nothing, and is
#     compiled without exceptions, so no unwinder ever reads them;
#   -fomit-frame-pointer: not implied on this target at -Os; nothing walks
#     the module's frames;
#   no stack probes, and no frame that would need one: the compiler probes
#     a frame of 4000 bytes or more page by page, so that it cannot step
#     over the guard page below a thread's stack, and wherever it may probe
#     it also stores every call's arguments into the frame instead of
#     pushing them, which took some 700 bytes of the module's code. Every
#     function here uses a few dozen bytes of stack; one that might use
#     4000 or more, or an unbounded amount (a big local array, alloca, a
#     variable-length array), fails the build instead, since nothing would
#     probe it;
#   a stack kept to 4-byte alignment: that is all the 32-bit Windows
#     convention promises a function, and GCC's default of 16 padded the
#     stack around every call with arguments (256 bytes of the module's
#     code);
#   an incoming stack taken as 8-byte aligned (GCC's default on this target
#     takes 16, as the whole module did before): with 4, GCC gave every
#     function that calls out while holding a double a frame of its own
#     alignment, four instructions in and out of the pin-change handler and
#     a register less for it, and each report outside the zone measured
#     0.01 slower under wine. Nothing here needs 8 for being right: x86
#     reads and writes a double, an SSE scalar or a 64-bit integer at any
#     address, so a host that calls on a 4-byte stack costs at most a split
#     access. Only what relies on that alignment would be wrong on such a
#     stack (an alignas(8) local, a 64-bit atomic one), and no module
#     code keeps one there; a 16-byte SSE value still aligns its own frame.
# One file keeps the stored arguments (KX_MODULE_HOT_COMPILE_OPTIONS, for
# the module's pin-change handler): with seven host calls in a row, the
# pushes and the stack adjustments between them made every report measure
# slower under wine. GCC stores the arguments only where it probes the
# stack or optimises for speed, so that file keeps the probes; -O2 there
# would cost more code for the same effect.
set(KX_MODULE_COMPILE_OPTIONS
  -Os -ffunction-sections -fdata-sections
  -fno-asynchronous-unwind-tables -fno-unwind-tables
  -fomit-frame-pointer
  -mno-stack-arg-probe -Werror=stack-usage=4000
  -mpreferred-stack-boundary=2 -mincoming-stack-boundary=3)
# The compile options again at the link: with link-time optimisation the
# code is made there, and the stack's alignment and the stack-usage check
# are taken from the link's options.
set(KX_MODULE_LINK_OPTIONS ${KX_MODULE_COMPILE_OPTIONS} -Wl,--gc-sections -s)
set(KX_MODULE_HOT_COMPILE_OPTIONS -mstack-arg-probe)
# A module file whose every object is compiled for it (se_sdk2_add_module
# WHOLE_FILE) is optimised as one program at its link.
set(KX_MODULE_WHOLE_FILE_OPTIONS -flto)

add_library(kx_module_code INTERFACE)
add_library(kx_module_link INTERFACE)
add_library(kx_module_whole INTERFACE)
if(WIN32)
  target_compile_options(kx_module_code INTERFACE
    "$<$<COMPILE_LANGUAGE:CXX>:${KX_MODULE_COMPILE_OPTIONS}>")
  target_link_options(kx_module_link INTERFACE ${KX_MODULE_LINK_OPTIONS})
  target_compile_options(kx_module_whole INTERFACE
    "$<$<COMPILE_LANGUAGE:CXX>:${KX_MODULE_WHOLE_FILE_OPTIONS}>")
  target_link_options(kx_module_whole INTERFACE ${KX_MODULE_WHOLE_FILE_OPTIONS})
  # A link map beside each module file (build/<preset>/<target>.map) says
  # which archive members the runtime contributes; scripts/bench reads the
  # module's and the floor DLL's. It changes nothing in the file.
  target_link_options(kx_module_link INTERFACE
    "-Wl,-Map=${CMAKE_BINARY_DIR}/$<TARGET_PROPERTY:NAME>.map")
endif()
