# The game module: message window and its protocol, launch, server list and
# its wire form.
target_sources(velmorlib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/game/text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/game/wire.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/game/server_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/game/server_list_fetch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/game/http_reason.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/game/message_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/game/launch.cpp)
target_link_libraries(velmorlib PUBLIC nlohmann_json::nlohmann_json velmor_net)
