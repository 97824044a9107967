# Every header is included by its path from the project root
# ("runtime/stream_impl.h"), yet a target may only see the headers of the
# targets it links. Each target therefore gets an include root of its own in
# the build tree that holds symbolic links to just the folders or files it
# exposes; linking a target brings its root along. An include against the
# layering (jni -> pipeline -> kernels -> runtime) then fails to compile until
# the build files name the dependency.
#
# mattegen_expose_headers(TARGET PATH...): PATH is a folder or a header,
# relative to the project root.
function(mattegen_expose_headers target)
  set(root ${PROJECT_BINARY_DIR}/include-roots/${target})
  foreach(path ${ARGN})
    set(source ${PROJECT_SOURCE_DIR}/${path})
    if(NOT EXISTS ${source})
      message(FATAL_ERROR "mattegen_expose_headers(${target}): ${path} does not exist")
    endif()
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${source} ${root}/${path} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
