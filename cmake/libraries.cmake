# The libraries the tools use, as INTERFACE targets that every build links
# the same way. CLI11, nlohmann/json and the parts of Boost we use are
# header-only, so the MinGW build compiles the very headers Debian ships;
# but the cross compiler must not search /usr/include, where glibc's headers
# live, so it gets a folder that holds links to just those libraries.

set(KX_LIBRARY_HEADERS CLI nlohmann boost)

if(CMAKE_CROSSCOMPILING)
  set(kx_only_libraries ${CMAKE_BINARY_DIR}/library-headers)
  file(MAKE_DIRECTORY ${kx_only_libraries})
  foreach(folder IN LISTS KX_LIBRARY_HEADERS)
    if(NOT EXISTS /usr/include/${folder})
      message(FATAL_ERROR "/usr/include/${folder} is missing: run scripts/setup")
    endif()
    file(CREATE_LINK /usr/include/${folder} ${kx_only_libraries}/${folder} SYMBOLIC)
  endforeach()
  set(kx_library_include ${kx_only_libraries})
else()
  set(kx_library_include "")
endif()

# Command lines.
add_library(kx_cli11 INTERFACE)
if(kx_library_include)
  target_include_directories(kx_cli11 SYSTEM INTERFACE ${kx_library_include})
endif()

# JSON reading and writing.
add_library(kx_json INTERFACE)
if(kx_library_include)
  target_include_directories(kx_json SYSTEM INTERFACE ${kx_library_include})
endif()

# Boost.Asio and Boost.Beast, for the local web server.
add_library(kx_asio INTERFACE)
if(kx_library_include)
  target_include_directories(kx_asio SYSTEM INTERFACE ${kx_library_include})
endif()
if(WIN32)
  target_link_libraries(kx_asio INTERFACE ws2_32 mswsock)
  target_compile_definitions(kx_asio INTERFACE _WIN32_WINNT=0x0601)
else()
  find_package(Threads REQUIRED)
  target_link_libraries(kx_asio INTERFACE Threads::Threads)
endif()

# SHA-256: the platform's own on Windows (CNG, a system DLL), OpenSSL's
# libcrypto elsewhere.
add_library(kx_crypto INTERFACE)
if(WIN32)
  target_link_libraries(kx_crypto INTERFACE bcrypt)
else()
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  target_link_libraries(kx_crypto INTERFACE OpenSSL::Crypto)
endif()
