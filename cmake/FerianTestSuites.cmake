# CTest runs a test program once per test suite (Suite.*), not once per test:
# a process of a sanitizer build takes a quarter of a second to start and end,
# about as long as the tests' bodies together when every test had its own.
#
# ferian_add_test_suites(<target> LABEL <label> [ENVIRONMENT <var=value>...])
# registers one CTest test per suite of the program, named <label>.<Suite>
# (core.DbfOpen, db.Twins/RegisterTwins), labelled <label>. The suites are
# listed when CTest runs (--gtest_list_tests), again whenever the program is
# newer than the list, so a new suite needs no new configure.
#
# A suite whose every test skipped exits with the test main's skip code and
# shows as skipped; a suite with one test passed and one skipped passes, and
# a failure is always a failure (CTest would put a matching skip pattern
# above a failed exit).
set(FERIAN_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/FerianTestSuitesList.cmake)
set(FERIAN_TEST_SKIP_CODE 77)

function(ferian_add_test_suites target)
  cmake_parse_arguments(arg "" "LABEL" "ENVIRONMENT" ${ARGN})
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"if(EXISTS [==[$<TARGET_FILE:${target}>]==])
  include([==[${FERIAN_TEST_SUITES_SCRIPT}]==])
  ferian_list_test_suites(
    PROGRAM [==[$<TARGET_FILE:${target}>]==]
    WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==]
    LABEL [==[${arg_LABEL}]==]
    ENVIRONMENT [==[${arg_ENVIRONMENT}]==]
    SKIP_CODE ${FERIAN_TEST_SKIP_CODE}
    OUTPUT [==[${list_file}]==])
  include([==[${list_file}]==])
else()
  add_test([==[${arg_LABEL}.NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
