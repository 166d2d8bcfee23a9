# The build holds the code to its layout: the folders and which may use which are set out
# in the README ("What is where"). Each source folder is one static library,
# wayglean_<folder>, which names with target_link_libraries the libraries it may use: PUBLIC
# where its headers include theirs, PRIVATE where only its sources do.
#
# A folder's headers are reached only through an include root of its own, a folder in the
# build tree holding a link to that one source folder and nothing else. A library sees its own
# root and the roots that the libraries it links hand on, so an #include of a folder it does
# not name fails to compile, and nothing can reach past its layer unseen.
#
#   wg_include_root(FOLDER VAR)        sets VAR to FOLDER's include root, made on first use
#   wg_folder_library(FOLDER sources...)  the library wayglean_FOLDER, seeing its own folder

function(wg_include_root folder var)
  set(root ${CMAKE_BINARY_DIR}/include-roots/${folder})
  if(NOT IS_SYMLINK ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  set(${var} ${root} PARENT_SCOPE)
endfunction()

function(wg_folder_library folder)
  wg_include_root(${folder} root)
  add_library(wayglean_${folder} STATIC ${ARGN})
  target_include_directories(wayglean_${folder} PUBLIC ${root})
endfunction()
