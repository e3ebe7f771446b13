# The release's version, from project(kx_Tolvar VERSION ...), as a header
# in the build folder: kx_version (an INTERFACE target) gives it to what
# prints it, modhost and the validator's reports.
configure_file(${CMAKE_CURRENT_LIST_DIR}/kx_version.h.in ${CMAKE_BINARY_DIR}/generated/kx_version.h @ONLY)
add_library(kx_version INTERFACE)
target_include_directories(kx_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
