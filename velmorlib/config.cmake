# The endpoint document (VELMOR_SERVICE_CONFIG) compiled into the launcher, and
# the page's own addresses generated from the same document, so one setting
# points the page and the back end at the same service. Both are regenerated
# when the document changes.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VELMOR_SERVICE_CONFIG}")
if(NOT EXISTS "${VELMOR_SERVICE_CONFIG}")
  message(FATAL_ERROR "VELMOR_SERVICE_CONFIG: no such file: ${VELMOR_SERVICE_CONFIG}")
endif()
file(READ "${VELMOR_SERVICE_CONFIG}" _velmor_doc)

# The launcher's copy: the document's bytes as they are.
file(READ "${VELMOR_SERVICE_CONFIG}" _velmor_hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," VELMOR_CONFIG_BYTES "${_velmor_hex}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/cmake/config_document.cpp.in
               ${CMAKE_BINARY_DIR}/generated/config_document.cpp @ONLY)
target_sources(velmorlib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/config.cpp
  ${CMAKE_BINARY_DIR}/generated/config_document.cpp)

# The page's copy: the account site and the web host's origin.
function(_velmor_config_text out key)
  string(JSON _type ERROR_VARIABLE _err TYPE "${_velmor_doc}" "${key}")
  if(_err OR NOT _type STREQUAL "STRING")
    message(FATAL_ERROR "${VELMOR_SERVICE_CONFIG}: ${key} must be set in config.json")
  endif()
  string(JSON _value GET "${_velmor_doc}" "${key}")
  set(${out} "${_value}" PARENT_SCOPE)
endfunction()

# A JavaScript string literal's content.
function(_velmor_js_text out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

_velmor_config_text(_velmor_account_site COOKIE_DOMAIN)
_velmor_config_text(_velmor_hash_url HASH_FILE_URL)
if(NOT _velmor_hash_url MATCHES "^([A-Za-z][A-Za-z0-9+.-]*://[^/?#]+)")
  message(FATAL_ERROR "${VELMOR_SERVICE_CONFIG}: HASH_FILE_URL is not an absolute address: ${_velmor_hash_url}")
endif()
set(_velmor_web_host "${CMAKE_MATCH_1}")
_velmor_js_text(PAGE_ACCOUNT_SITE "${_velmor_account_site}")
_velmor_js_text(PAGE_WEB_HOST "${_velmor_web_host}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/cmake/page-config.js.in
               ${CMAKE_BINARY_DIR}/generated/page-config.js @ONLY)

# Served by the asset table as "/page-config.js".
set(VELMOR_PAGE_CONFIG_JS "${CMAKE_BINARY_DIR}/generated/page-config.js")
set(VELMOR_PAGE_CONFIG_JS "${VELMOR_PAGE_CONFIG_JS}" PARENT_SCOPE)
