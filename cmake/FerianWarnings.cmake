# Warnings for our own targets. Call ferian_warnings(target) on every target we build.
# Our own code builds without a warning, and a new one fails the build
# (FERIAN_WERROR, on by default; a compiler newer than the ones the code is
# built with may warn of more, and -DFERIAN_WERROR=OFF lets such a build
# through). Third-party code never gets these options.
option(FERIAN_WERROR "Make warnings in the project's own code errors" ON)
function(ferian_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
    -Wno-unused-parameter -Wno-missing-field-initializers)
  if(FERIAN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # GCC 12 reports std::string copies inlined at -O3 as overlapping
  # (-Wrestrict), and in Release builds as writing or reading beyond an
  # object (-Wstringop-overflow, -Warray-bounds, -Wstringop-overread, inside
  # char_traits), although none of it happens; the warnings are wrong there.
  # The test build keeps the last three.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict
      $<$<CONFIG:Release>:-Wno-stringop-overflow> $<$<CONFIG:Release>:-Wno-array-bounds> $<$<CONFIG:Release>:-Wno-stringop-overread>)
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
