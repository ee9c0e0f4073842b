target_sources(velmor_launcher_lib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/command_table.cpp)
