# Unity builds. Each group of cmake/UnityGroups.cmake (made by
# tools/unity/unity_groups.py) compiles as one file: the headers a group's
# sources share beyond the precompiled ones are read once, and their
# templates are instantiated and given debug information once, which
# roughly halves a build from scratch. The groups never put together two
# files that declare the same file-scope name; a file named in no group (a
# new one, or one kept apart) compiles alone. FERIAN_UNITY=OFF compiles
# every file alone.
option(FERIAN_UNITY "Compile the sources in groups, one file per group" ON)

macro(ferian_unity_group name)
  foreach(rel ${ARGN})
    set("FERIAN_UNITY_GROUP_${rel}" ${name})
  endforeach()
endmacro()
include(${CMAKE_CURRENT_LIST_DIR}/UnityGroups.cmake)

# Every target under dir (and its sub-folders) whose sources are in a group
# compiles its groups as one file each.
function(ferian_unity_build dir)
  if(NOT FERIAN_UNITY)
    return()
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(target_dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    set(grouped 0)
    foreach(source ${sources})
      if(IS_ABSOLUTE "${source}")
        set(path "${source}")
      else()
        set(path "${target_dir}/${source}")
      endif()
      file(RELATIVE_PATH rel "${FERIAN_SOURCE_DIR}" "${path}")
      if(DEFINED "FERIAN_UNITY_GROUP_${rel}")
        set_source_files_properties(${source} TARGET_DIRECTORY ${target}
          PROPERTIES UNITY_GROUP "${FERIAN_UNITY_GROUP_${rel}}")
        set(grouped 1)
      endif()
    endforeach()
    if(grouped)
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    ferian_unity_build(${subdir})
  endforeach()
endfunction()
