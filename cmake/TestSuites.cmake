# Run by CTest before it runs the tests of one test program: lists the program's GoogleTest suites
# (again only when the program is newer than the last list) and registers one CTest test per suite,
# which runs the suite's tests in one process. Starting a sanitizer-built program costs about half a
# second of processor time, so a process per suite rather than per test is most of a test run saved.
#
# Inputs (set by the including file): program, directory (working directory), list_file.
if(NOT EXISTS "${list_file}" OR NOT "${list_file}" IS_NEWER_THAN "${program}")
  execute_process(COMMAND "${program}" --gtest_list_tests
    WORKING_DIRECTORY "${directory}" TIMEOUT 60
    OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${program} --gtest_list_tests failed (${status}):\n${listing}${errors}")
  endif()
  # Suite lines start in the first column and end with a dot (typed suites add "  # TypeParam ...");
  # test lines are indented.
  string(REGEX MATCHALL "\n[^ \n][^ \n]*\\." suites "\n${listing}")
  set(content "")
  foreach(suite IN LISTS suites)
    string(STRIP "${suite}" suite)
    string(REGEX REPLACE "\\.$" "" suite "${suite}")
    string(APPEND content
      "add_test([==[${suite}]==] [==[${program}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${directory}]==]"
      " ENVIRONMENT [==[SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy]==])\n")
  endforeach()
  file(WRITE "${list_file}" "${content}")
endif()
include("${list_file}")
