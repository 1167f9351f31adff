# add_layer(NAME SOURCES files... LINKS targets...)
#
# A static library for the folder NAME. Its include root is a folder in the
# build tree holding only a link named NAME to the source folder, so
# "NAME/Header.h" resolves for it and for the layers that link it, and a
# header of a layer it does not link fails to resolve: a wrong-way include
# breaks the build.
function(add_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "" "SOURCES;LINKS")
  set(root "${PROJECT_BINARY_DIR}/include-roots/${name}")
  file(MAKE_DIRECTORY "${root}")
  file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${name}" "${root}/${name}" SYMBOLIC)
  add_library(${name} STATIC ${LAYER_SOURCES})
  target_include_directories(${name} PUBLIC "${root}")
  target_link_libraries(${name} PUBLIC ${LAYER_LINKS} PRIVATE project_warnings)
endfunction()
