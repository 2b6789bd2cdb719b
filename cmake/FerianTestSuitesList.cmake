# Run by CTest through the file ferian_add_test_suites (FerianTestSuites.cmake)
# writes for a test program: lists the program's suites and writes one test
# per suite into OUTPUT, unless OUTPUT is newer than the program and than the
# scripts that made it.
function(ferian_list_test_suites)
  cmake_parse_arguments(arg "" "PROGRAM;WORKING_DIRECTORY;LABEL;ENVIRONMENT;SKIP_CODE;OUTPUT" "" ${ARGN})
  if(EXISTS "${arg_OUTPUT}"
     AND NOT "${arg_PROGRAM}" IS_NEWER_THAN "${arg_OUTPUT}"
     AND NOT "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${arg_OUTPUT}"
     AND NOT "${CMAKE_CURRENT_FUNCTION_LIST_FILE}" IS_NEWER_THAN "${arg_OUTPUT}")
    return()
  endif()

  execute_process(COMMAND "${arg_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${arg_WORKING_DIRECTORY}"
    TIMEOUT 120
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    file(REMOVE "${arg_OUTPUT}")
    message(FATAL_ERROR "${arg_PROGRAM} --gtest_list_tests failed (${result}):\n${listing}${errors}")
  endif()

  # A suite's line is its name and a dot, a typed or parameterized suite's
  # followed by a comment ("Forms/PriceFiles.  # TypeParam = ..."); a test's
  # line starts with spaces.
  string(REPLACE [[;]] [[\;]] listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(text "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      continue()
    endif()
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_|/DISABLED_")
      continue()
    endif()
    set(name "${arg_LABEL}.${suite}")
    string(APPEND text
      "add_test([==[${name}]==] [==[${arg_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES"
      " WORKING_DIRECTORY [==[${arg_WORKING_DIRECTORY}]==]"
      " SKIP_RETURN_CODE ${arg_SKIP_CODE}"
      " LABELS [==[${arg_LABEL}]==]")
    if(NOT arg_ENVIRONMENT STREQUAL "")
      string(APPEND text " ENVIRONMENT [==[${arg_ENVIRONMENT}]==]")
    endif()
    string(APPEND text ")\n")
  endforeach()
  file(WRITE "${arg_OUTPUT}" "${text}")
endfunction()
