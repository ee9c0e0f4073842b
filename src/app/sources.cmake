target_sources(velmor_launcher_lib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/app_context.cpp
  ${CMAKE_CURRENT_LIST_DIR}/composition.cpp
  ${CMAKE_CURRENT_LIST_DIR}/setup_hook.cpp)
# The asset table and the window icon come from tools/asset_packer.
target_link_libraries(velmor_launcher_lib PUBLIC velmor_assets)
# The .env file loaded into the environment at start.
target_sources(velmor_launcher_lib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/env_file.cpp)
