# modhost serve: its sources and the page's files, built into the program.
# kx_add_serve(TARGET) adds both to the modhost target; the API and the
# page's files are the library kx_serve_api, which the tests use too.

set(KX_SERVE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(KX_SERVE_WEB index.html app.js curve.js style.css)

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
  add_library(kx_serve_api STATIC ${KX_SERVE_DIR}/serve_api.cpp ${KX_SERVE_DIR}/serve_json.cpp ${generated})
  target_include_directories(kx_serve_api PUBLIC ${KX_SERVE_DIR} ${CMAKE_SOURCE_DIR}/module)
  target_link_libraries(kx_serve_api PUBLIC kx_host kx_asio kx_json PRIVATE kx_warnings)
  target_sources(${target} PRIVATE ${KX_SERVE_DIR}/serve.cpp ${KX_SERVE_DIR}/serve_http.cpp
    ${KX_SERVE_DIR}/serve_session.cpp ${KX_SERVE_DIR}/serve_child.cpp ${KX_SERVE_DIR}/detent_session.cpp)
  target_link_libraries(${target} PRIVATE kx_serve_api kx_asio kx_json kx_cli11)
endfunction()
