target_sources(velmor_launcher_lib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/file_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/payloads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_hash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_cache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/progress_bar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/game_path.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/server_hash_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/folder_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/connection_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gamefiles_commands.cpp)
# The fast JSON reader for the long documents (hash list, file cache).
target_link_libraries(velmor_launcher_lib PRIVATE simdjson::simdjson)
# Hash-list generation.
target_sources(velmor_launcher_lib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/hash_list_exclusions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hash_list_walker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hash_list_elapsed.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hash_list_event_relay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hash_list_generator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hash_list_commands.cpp)
# Downloads.
target_sources(velmor_launcher_lib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/speed_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/piece_digest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/download_target.cpp
  ${CMAKE_CURRENT_LIST_DIR}/download_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_download.cpp
  ${CMAKE_CURRENT_LIST_DIR}/download_run.cpp)
