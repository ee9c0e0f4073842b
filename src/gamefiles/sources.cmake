target_sources(velmor_launcher_lib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/file_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/payloads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_hash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_cache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/progress_bar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/game_path.cpp
  ${CMAKE_CURRENT_LIST_DIR}/game_folder_setting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/server_hash_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/folder_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/connection_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gamefiles_commands.cpp)
# The fast JSON reader for the long documents (hash list, file cache).
target_link_libraries(velmor_launcher_lib PRIVATE simdjson::simdjson)
