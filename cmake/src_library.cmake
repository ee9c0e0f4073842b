# Each folder of src/ is a library of its own. Its headers are reached through
# an include root that holds one link, named after the folder, and only the
# libraries that declare the folder get that root.
#
# What holds:
# - the build: a library reaches a folder's include root only when it
#   declares that folder's library, or a library it declares passes it on as
#   PUBLIC; any other include of a src/ folder, one running the wrong way
#   among them, fails to compile;
# - scripts/lint.sh, over the whole tree: no include is relative
#   ("../app/x.h"), climbs with ".." ("shell/../app/x.h") or is absolute,
#   since such a path gets past every include root, and none names a
#   private/ folder ("gamefiles/private/..."), which the folder's public
#   root would otherwise reach.
# What does not: a library sees what its declared libraries pass on (their
# PUBLIC dependencies), so a folder can include one of those without
# declaring it, and nothing checks that a PUBLIC dependency is one the
# headers need. Hence each library declares every library its own files
# include, PUBLIC only what its headers include and PRIVATE the rest, so it
# passes on no more than its headers need.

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
# Headers only the folder's own sources may include (those that include a
# PRIVATE dependency) live under src/<folder>/private/<folder>/, an include
# root given to that library alone; scripts/lint.sh refuses any include that
# names a private/ folder, the one way past it.
function(velmor_src_library folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;PUBLIC;PRIVATE")
  velmor_src_include_root(root ${folder})
  add_library(velmor_${folder} STATIC ${arg_SOURCES})
  target_include_directories(velmor_${folder} PUBLIC ${root})
  if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/src/${folder}/private)
    target_include_directories(velmor_${folder} PRIVATE ${CMAKE_SOURCE_DIR}/src/${folder}/private)
  endif()
  target_link_libraries(velmor_${folder} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
endfunction()
