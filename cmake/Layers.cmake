# add_layer(NAME [INTERFACE] SOURCES files... LINKS targets...)
#
# A static library for the folder NAME. Its include root is a folder in the
# build tree holding only a link named NAME to the source folder, so
# "NAME/Header.h" resolves for it and for the layers that link it, and a
# header of a layer it does not link fails to resolve: a wrong-way include
# breaks the build. An INTERFACE layer is headers only: no library, the same
# include root and links for the layers above it.
function(add_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "INTERFACE" "" "SOURCES;LINKS")
  set(root "${PROJECT_BINARY_DIR}/include-roots/${name}")
  file(MAKE_DIRECTORY "${root}")
  file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${name}" "${root}/${name}" SYMBOLIC)
  if(LAYER_INTERFACE)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${root}")
    target_link_libraries(${name} INTERFACE ${LAYER_LINKS})
    return()
  endif()
  add_library(${name} STATIC ${LAYER_SOURCES})
  target_include_directories(${name} PUBLIC "${root}")
  target_link_libraries(${name} PUBLIC ${LAYER_LINKS} PRIVATE project_warnings)
endfunction()
