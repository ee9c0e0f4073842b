# The downloads: one file at a time, streamed and verified.
target_sources(velmor_launcher_lib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/speed_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/piece_digest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/download_target.cpp
  ${CMAKE_CURRENT_LIST_DIR}/download_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_download.cpp
  ${CMAKE_CURRENT_LIST_DIR}/download_run.cpp
  ${CMAKE_CURRENT_LIST_DIR}/download_commands.cpp)
