# The endpoint document (VELMOR_SERVICE_CONFIG) compiled into the launcher, and
# the page's own addresses generated from the same document, so one setting
# points the page and the back end at the same service. Both are regenerated
# when the document changes.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VELMOR_SERVICE_CONFIG}")
include(${CMAKE_CURRENT_LIST_DIR}/cmake/read_service_config.cmake)

# The reader of the document, shared with the build's check of it
# (tools/config_check), which every target embedding the document waits for.
add_library(velmor_config_reader STATIC ${CMAKE_CURRENT_LIST_DIR}/src/config_reader.cpp)
target_include_directories(velmor_config_reader PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(velmor_config_reader PUBLIC velmor_core)
target_link_libraries(velmorlib PUBLIC velmor_config_reader)

# The launcher's copy: the document's bytes as they are.
velmor_embed_bytes(VELMOR_CONFIG_BYTES "${VELMOR_SERVICE_CONFIG}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/cmake/config_document.cpp.in
               ${CMAKE_BINARY_DIR}/generated/config_document.cpp @ONLY)
target_sources(velmorlib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/config.cpp
  ${CMAKE_BINARY_DIR}/generated/config_document.cpp)

# A JavaScript string literal's content.
function(_velmor_js_text out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The page's copy: the account site and the web host's origin.
_velmor_js_text(PAGE_ACCOUNT_SITE "${_velmor_account_site}")
_velmor_js_text(PAGE_WEB_HOST "${_velmor_web_host}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/cmake/page-config.js.in
               ${CMAKE_BINARY_DIR}/generated/page-config.js @ONLY)

# Served by the asset table as "/page-config.js".
set(VELMOR_PAGE_CONFIG_JS "${CMAKE_BINARY_DIR}/generated/page-config.js")
set(VELMOR_PAGE_CONFIG_JS "${VELMOR_PAGE_CONFIG_JS}" PARENT_SCOPE)
