# modhost serve's page: its files, built into the program as byte arrays.
# kx_add_serve(TARGET) adds them to the modhost target, with the libraries
# serve uses; serve's own sources are listed with the others in
# CMakeLists.txt.

set(KX_SERVE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(KX_SERVE_WEB index.html app.js style.css)

function(kx_add_serve target)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/web_assets.cpp)
  set(inputs "")
  foreach(name IN LISTS KX_SERVE_WEB)
    list(APPEND inputs ${KX_SERVE_DIR}/web/${name})
  endforeach()
  string(REPLACE ";" "," files "${KX_SERVE_WEB}")
  add_custom_command(OUTPUT ${generated}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${generated} -DSOURCE_DIR=${KX_SERVE_DIR}/web "-DFILES=${files}"
            -P ${KX_SERVE_DIR}/embed_assets.cmake
    DEPENDS ${inputs} ${KX_SERVE_DIR}/embed_assets.cmake
    COMMENT "Building the explorer's page into modhost"
    VERBATIM)
  target_sources(${target} PRIVATE ${generated})
  target_include_directories(${target} PRIVATE ${KX_SERVE_DIR})
  target_link_libraries(${target} PRIVATE kx_asio kx_json kx_cli11)
endfunction()
