# velmor_embed_bytes(out file): the file's bytes as the items of a char
# array initializer ('\x..',) for configure_file. The configure reruns when
# the file changes, so a build always compiles the current bytes.
function(velmor_embed_bytes out file)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
  file(READ "${file}" hex HEX)
  if(hex STREQUAL "")
    message(FATAL_ERROR "${file} is empty: nothing to compile in")
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  set(${out} "${bytes}" PARENT_SCOPE)
endfunction()
