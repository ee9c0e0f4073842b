# The GTK/WebKit shell and the launcher executable.
add_library(velmor_shell STATIC
  ${CMAKE_CURRENT_LIST_DIR}/options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_queue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bridge_protocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bridge_script.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/asset_scheme.cpp
  ${CMAKE_CURRENT_LIST_DIR}/automation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/native_ops.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell.cpp)
target_include_directories(velmor_shell PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(velmor_shell PUBLIC velmor_launcher_lib PkgConfig::GTK PkgConfig::WEBKIT OpenSSL::Crypto)

# The page script is kept as JavaScript and compiled in as its bytes.
velmor_embed_bytes(BRIDGE_SCRIPT_BYTES ${CMAKE_CURRENT_LIST_DIR}/bridge_script.js)
configure_file(${CMAKE_CURRENT_LIST_DIR}/bridge_script_source.cpp.in
               ${CMAKE_BINARY_DIR}/generated/bridge_script_source.cpp @ONLY)
target_sources(velmor_shell PRIVATE ${CMAKE_BINARY_DIR}/generated/bridge_script_source.cpp)

add_executable(velmor-launcher ${CMAKE_CURRENT_LIST_DIR}/../main.cpp)
target_link_libraries(velmor-launcher PRIVATE velmor_shell velmor_launcher_lib)
set_target_properties(velmor-launcher PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
