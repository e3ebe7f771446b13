# modhost serve: its sources and the page's files, built into the program.
# kx_add_serve(TARGET) adds both to the modhost target.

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
  target_sources(${target} PRIVATE ${KX_SERVE_DIR}/serve.cpp ${KX_SERVE_DIR}/detent_session.cpp ${generated})
  target_include_directories(${target} PRIVATE ${KX_SERVE_DIR} ${CMAKE_SOURCE_DIR}/module)
  target_link_libraries(${target} PRIVATE kx_asio kx_json kx_cli11)
endfunction()
