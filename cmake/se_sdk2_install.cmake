# The binding as an installed CMake package, component "sdk", for a module
# author's own project:
#   include/se_sdk2/            the binding's headers
#   src/se_sdk2/                its sources, compiled in the author's build
#                               with the author's compilers, so that one
#                               install serves the native and the 32-bit
#                               build alike
#   lib/cmake/se_sdk2/          the package: se_sdk2Config.cmake and its
#                               version, the functions (se_sdk2.cmake), the
#                               size options (module_size.cmake), the check
#                               run after each link, and the 32-bit MinGW
#                               toolchain file with the wine wrapper its
#                               tests run through
# With CMAKE_PREFIX_PATH at the install folder, find_package(se_sdk2 CONFIG
# REQUIRED) gives se_sdk2_add_module and se_sdk2_add_validate_test; the
# latter runs the modhost installed beside it (component "modhost").
# Included from sdk/se_sdk2/CMakeLists.txt, where SE_SDK2_SOURCES and
# SE_SDK2_HEADERS name the files.
include(CMakePackageConfigHelpers)

set(se_sdk2_package lib/cmake/se_sdk2)
set(se_sdk2_staged ${CMAKE_BINARY_DIR}/se_sdk2-package)

install(FILES ${SE_SDK2_HEADERS} DESTINATION include/se_sdk2 COMPONENT sdk)
install(FILES ${SE_SDK2_SOURCES} DESTINATION src/se_sdk2 COMPONENT sdk)

set(SE_SDK2_PACKAGE_SOURCES ${SE_SDK2_SOURCES})
configure_file(${PROJECT_SOURCE_DIR}/cmake/se_sdk2Config.cmake.in ${se_sdk2_staged}/se_sdk2Config.cmake @ONLY)
# The sources, not a compiled library: the version holds for a consumer of
# either word size.
write_basic_package_version_file(${se_sdk2_staged}/se_sdk2ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES
  ${se_sdk2_staged}/se_sdk2Config.cmake
  ${se_sdk2_staged}/se_sdk2ConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/cmake/se_sdk2.cmake
  ${PROJECT_SOURCE_DIR}/cmake/se_sdk2_check_module.cmake
  ${PROJECT_SOURCE_DIR}/cmake/module_size.cmake
  ${PROJECT_SOURCE_DIR}/cmake/mingw-w64-i686.cmake
  DESTINATION ${se_sdk2_package} COMPONENT sdk)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/wine-run ${PROJECT_SOURCE_DIR}/scripts/wine-env
  DESTINATION ${se_sdk2_package} COMPONENT sdk)
