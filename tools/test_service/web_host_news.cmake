# The news feature of the web host, with its images compiled in.
function(_velmor_image_bytes out file)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  set(${out} "${bytes}" PARENT_SCOPE)
endfunction()
_velmor_image_bytes(AVATAR_BYTES ${CMAKE_CURRENT_LIST_DIR}/images/avatar.jpg)
_velmor_image_bytes(NEWS_BYTES ${CMAKE_CURRENT_LIST_DIR}/images/news.jpg)
configure_file(${CMAKE_CURRENT_LIST_DIR}/web_host_news_images.cpp.in
               ${CMAKE_BINARY_DIR}/generated/web_host_news_images.cpp @ONLY)
target_sources(velmor_test_service PRIVATE ${CMAKE_BINARY_DIR}/generated/web_host_news_images.cpp)
