# Sign-in, the session record and sign-out.
target_sources(velmor_launcher_lib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/auth_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form_encoding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/login.cpp
  ${CMAKE_CURRENT_LIST_DIR}/login_answers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_endpoints.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sign_in_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_decoding.cpp)
