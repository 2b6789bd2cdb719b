# Warnings for our own targets. Call ferian_warnings(target) on every target we build.
# Our own code builds without a warning with GCC 12 and clang 16 in every
# build type. A warning is an error only where we hold the line: the scripts
# that build the tests, the benchmarks and the fuzz targets (and so CI) turn
# FERIAN_WERROR on. It is off by default, so that a user's or a packager's
# build with another compiler, which may warn of more, still builds. Third-party
# code never gets these options.
option(FERIAN_WERROR "Make warnings in the project's own code errors" OFF)
function(ferian_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
    -Wno-unused-parameter -Wno-missing-field-initializers)
  if(FERIAN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # In a unity build each source is included into the group's file, so GCC
  # takes a class of a source whose member has a type of the source's
  # anonymous namespace for one defined in a header (-Wsubobject-linkage);
  # compiled alone the same source does not warn.
  if(FERIAN_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  # GCC 12 reports std::string copies inlined at -O3 as overlapping
  # (-Wrestrict), and in every optimised build (Release, RelWithDebInfo,
  # MinSizeRel: anything but Debug) as writing or reading beyond an object
  # (-Wstringop-overflow, -Warray-bounds, -Wstringop-overread, inside
  # char_traits), although none of it happens; the warnings are wrong there.
  # The Debug build (the tests' build) keeps the last three.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    set(optimised $<NOT:$<CONFIG:Debug>>)
    target_compile_options(${target} PRIVATE -Wno-restrict
      $<${optimised}:-Wno-stringop-overflow> $<${optimised}:-Wno-array-bounds> $<${optimised}:-Wno-stringop-overread>)
  endif()
endfunction()

# A library made of every source file in the calling folder (and, with
# RECURSE, in its sub-folders; with DIRS, in the named sub-folders and theirs
# only, so that a sub-folder that is a library of its own stays out).
# ferian_library(name [RECURSE] [DIRS folder...] [DEPS lib...])
function(ferian_library name)
  cmake_parse_arguments(FL "RECURSE" "" "DEPS;DIRS" ${ARGN})
  if(FL_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  foreach(dir ${FL_DIRS})
    file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${dir_sources})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${FERIAN_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${FL_DEPS})
  ferian_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY FERIAN_LIBRARIES ${name})
endfunction()
