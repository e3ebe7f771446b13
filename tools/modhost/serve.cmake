# modhost serve's page: its files, built into the program as byte arrays.
# kx_serve_web_assets(VARIABLE) adds the rule that writes them into a C++
# source and sets VARIABLE to its path; CMakeLists.txt lists that source
# with serve's others.

set(KX_SERVE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(KX_SERVE_WEB index.html app.js curve.js style.css)

function(kx_serve_web_assets variable)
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
  set(${variable} ${generated} PARENT_SCOPE)
endfunction()
