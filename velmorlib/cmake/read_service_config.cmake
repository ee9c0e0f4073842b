# Reads the endpoint document VELMOR_SERVICE_CONFIG and what the page takes
# from it: _velmor_doc (the text), _velmor_account_site, _velmor_web_host.
# Stops the configure with a message naming the document when it is missing,
# does not parse, or lacks a key. Runs with `cmake -P` as well.
if(NOT EXISTS "${VELMOR_SERVICE_CONFIG}")
  message(FATAL_ERROR "VELMOR_SERVICE_CONFIG: no such file: ${VELMOR_SERVICE_CONFIG}")
endif()
file(READ "${VELMOR_SERVICE_CONFIG}" _velmor_doc)

# Checked first: a key lookup in a broken document would only say the key is missing.
string(JSON _velmor_doc_type ERROR_VARIABLE _velmor_doc_error TYPE "${_velmor_doc}")
if(_velmor_doc_error)
  string(STRIP "${_velmor_doc_error}" _velmor_doc_error)
  message(FATAL_ERROR "${VELMOR_SERVICE_CONFIG} does not parse as JSON: ${_velmor_doc_error}")
endif()

function(_velmor_config_text out key)
  string(JSON _type ERROR_VARIABLE _err TYPE "${_velmor_doc}" "${key}")
  if(_err OR NOT _type STREQUAL "STRING")
    message(FATAL_ERROR "${VELMOR_SERVICE_CONFIG}: ${key} must be set in config.json")
  endif()
  string(JSON _value GET "${_velmor_doc}" "${key}")
  set(${out} "${_value}" PARENT_SCOPE)
endfunction()

_velmor_config_text(_velmor_account_site COOKIE_DOMAIN)
_velmor_config_text(_velmor_hash_url HASH_FILE_URL)
if(NOT _velmor_hash_url MATCHES "^([A-Za-z][A-Za-z0-9+.-]*://[^/?#]+)")
  message(FATAL_ERROR "${VELMOR_SERVICE_CONFIG}: HASH_FILE_URL is not an absolute address: ${_velmor_hash_url}")
endif()
set(_velmor_web_host "${CMAKE_MATCH_1}")
