# Stages the native library for the jar: the library without its debug
# sections, and beside it every shared library it needs that the machine
# may lack (not in MATTEGEN_SYSTEM_LIBRARIES_<platform>), under the name the
# library asks for, so that its $ORIGIN run path finds them.
# bundled-libraries lists them, one a line, for the loader that extracts them.
# The libraries are found for the library's own processor, so a cross-built
# library gets the target's copies (multi-arch folders), not this machine's.
# cmake -DLIBRARY=... -DSTAGE=... -DPLATFORM=linux-x86_64 -DOBJCOPY=... -P BundleNativeLibrary.cmake
include(${CMAKE_CURRENT_LIST_DIR}/SystemLibraries.cmake)
if(NOT DEFINED MATTEGEN_SYSTEM_LIBRARIES_${PLATFORM})
  message(FATAL_ERROR "no system libraries are known for the platform '${PLATFORM}' (cmake/SystemLibraries.cmake)")
endif()

file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
get_filename_component(name ${LIBRARY} NAME)
execute_process(COMMAND ${OBJCOPY} --strip-debug ${LIBRARY} ${STAGE}/${name} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot copy ${LIBRARY} without its debug sections")
endif()

set(system_names)
foreach(system ${MATTEGEN_SYSTEM_LIBRARIES_${PLATFORM}})
  string(REGEX REPLACE "([.+])" "\\\\\\1" system "${system}")
  list(APPEND system_names "^${system}$")
endforeach()
file(GET_RUNTIME_DEPENDENCIES
  LIBRARIES ${LIBRARY}
  RESOLVED_DEPENDENCIES_VAR resolved
  UNRESOLVED_DEPENDENCIES_VAR unresolved
  PRE_EXCLUDE_REGEXES ${system_names})
if(unresolved)
  message(FATAL_ERROR "${name} needs ${unresolved}, which is not on this machine")
endif()

set(listing "")
foreach(dependency ${resolved})
  # The path found is the name asked for (a link to the versioned file);
  # the copy takes the content under that name.
  get_filename_component(soname ${dependency} NAME)
  execute_process(COMMAND ${CMAKE_COMMAND} -E copy ${dependency} ${STAGE}/${soname} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot copy ${dependency}")
  endif()
  string(APPEND listing "${soname}\n")
endforeach()
file(WRITE ${STAGE}/bundled-libraries "${listing}")
