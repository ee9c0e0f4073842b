target_sources(velmor_launcher_lib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/launch_task.cpp
  ${CMAKE_CURRENT_LIST_DIR}/launch_commands.cpp)
