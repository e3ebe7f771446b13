# What `cmake --install` puts where, and the release archives CPack makes
# from it (scripts/release):
#   bin/modhost[.exe]   the bundled host, which runs from any folder: it
#                       finds itself for its child processes, and serve's
#                       page is built into it
#   kx_Tolvar.sem       the module file of this build
#   docs/modhost.md     modhost's commands, checks and statuses
#   INSTALL.txt         what the folder holds and how to check it
#   include/, src/ and lib/cmake/se_sdk2/
#                       the binding as a CMake package, for writing another
#                       module (cmake/se_sdk2_install.cmake)
# In three components: "modhost" (the host, its docs, the install text),
# "module" (the module file) and "sdk" (the package).
#
# The layout is a folder of its own, not a system prefix: the default
# prefix is build/<preset>/install, so that a bare `cmake --install` never
# scatters these files over /usr/local (nor, for the Windows build, into a
# folder named "C:/Program Files (x86)" under the current one). --prefix
# names another.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX ${CMAKE_BINARY_DIR}/install CACHE PATH "Where cmake --install puts the release's folder" FORCE)
endif()

if(WIN32)
  set(kx_install_text ${CMAKE_CURRENT_LIST_DIR}/install-win32.txt.in)
else()
  set(kx_install_text ${CMAKE_CURRENT_LIST_DIR}/install-linux.txt.in)
endif()
configure_file(${kx_install_text} ${CMAKE_BINARY_DIR}/INSTALL.txt @ONLY)

install(TARGETS modhost RUNTIME DESTINATION bin COMPONENT modhost)
install(FILES ${CMAKE_SOURCE_DIR}/docs/modhost.md DESTINATION docs COMPONENT modhost)
install(FILES ${CMAKE_BINARY_DIR}/INSTALL.txt DESTINATION . COMPONENT modhost)
install(TARGETS kx_Tolvar LIBRARY DESTINATION . COMPONENT module)

# The archives: the shipped DLL with its modhost.exe as a ZIP from the win32
# build, modhost alone as a gzipped tar from a Linux build (a Linux build of
# the module is for development, not for shipping). Each holds one folder
# named as the archive, with SHA256SUMS over every other file in it.
# KX_ARCHIVE (in the cache, for scripts/release) names this build's.
set(CPACK_PACKAGE_NAME kx_Tolvar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "A detent for an on-screen control, and the host that checks it")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/sha256sums.cmake)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME kx_Tolvar-${PROJECT_VERSION}-win32)
  set(KX_ARCHIVE ${CPACK_PACKAGE_FILE_NAME}.zip CACHE INTERNAL "the archive CPack makes")
  set(kx_packaged module modhost sdk)
else()
  set(CPACK_GENERATOR TGZ)
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" kx_platform)
  set(CPACK_PACKAGE_FILE_NAME modhost-${PROJECT_VERSION}-${kx_platform})
  set(KX_ARCHIVE ${CPACK_PACKAGE_FILE_NAME}.tar.gz CACHE INTERNAL "the archive CPack makes")
  set(kx_packaged modhost sdk)
endif()
set(CPACK_INSTALL_CMAKE_PROJECTS "")
foreach(component IN LISTS kx_packaged)
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS ${CMAKE_BINARY_DIR} ${PROJECT_NAME} ${component} /)
endforeach()
include(CPack)
