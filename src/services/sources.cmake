# The state the features share, owned by the application.
target_sources(velmor_launcher_lib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/game_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/services.cpp)
