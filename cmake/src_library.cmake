# Each folder of src/ is a library of its own. Its headers are reached through
# an include root that holds one link, named after the folder, and only the
# libraries that declare the folder get that root: an include running the
# wrong way, or naming a folder that was not declared, fails to compile.

# Sets `out` to the include root of src/<folder>.
function(velmor_src_include_root out folder)
  set(root ${CMAKE_BINARY_DIR}/src-include/${folder})
  file(MAKE_DIRECTORY ${root})
  # Made afresh on every configure, so a build folder never keeps a link to
  # another checkout.
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# velmor_src_library(<folder> SOURCES ... [PUBLIC deps...] [PRIVATE deps...])
# makes the library velmor_<folder>. PUBLIC names what the folder's headers
# include, PRIVATE what only its sources do.
function(velmor_src_library folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;PUBLIC;PRIVATE")
  velmor_src_include_root(root ${folder})
  add_library(velmor_${folder} STATIC ${arg_SOURCES})
  target_include_directories(velmor_${folder} PUBLIC ${root})
  target_link_libraries(velmor_${folder} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
endfunction()
