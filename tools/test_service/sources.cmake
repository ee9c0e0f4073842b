target_sources(velmor_test_service PRIVATE ${CMAKE_CURRENT_LIST_DIR}/web_host_serverlist.cpp)
target_sources(velmor_test_service PRIVATE ${CMAKE_CURRENT_LIST_DIR}/web_host_news.cpp)
target_link_libraries(velmor_test_service PUBLIC OpenSSL::Crypto)
include(${CMAKE_CURRENT_LIST_DIR}/web_host_news.cmake)
