# The generation of the hash list the file server publishes.
target_sources(velmor_launcher_lib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/hash_list_exclusions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hash_list_walker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hash_list_elapsed.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hash_list_event_relay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hash_list_generator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hash_list_commands.cpp)
