target_sources(velmor_launcher_lib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/app_context.cpp
  ${CMAKE_CURRENT_LIST_DIR}/game_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/setup_hook.cpp)
# Placeholders until the shell, the packer and the .env loader land.
target_sources(velmor_launcher_lib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/window_icon_stub.cpp
  ${CMAKE_CURRENT_LIST_DIR}/env_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/asset_table_stub.cpp)
