# The engine's static libraries and the programs built on them.
#
# Each library is one folder of src/ with its subfolders, named after the folder, and names as DEPS
# only libraries declared before it: the graph is one-way by construction, and every library is
# also linked alone into a program with all of its objects (link check), so a call from a lower
# library into a higher one fails the build. The test library_includes checks the same graph on
# the headers each file includes, so that an #include line shows which library a header is of.

set_property(GLOBAL PROPERTY GORVAX_LIBS "")
set_property(GLOBAL PROPERTY GORVAX_TOOL_LIBS "")
set(GORVAX_LIBRARY_MANIFEST ${PROJECT_BINARY_DIR}/libraries.txt)
file(WRITE ${GORVAX_LIBRARY_MANIFEST} "")

option(GORVAX_LINK_CHECK "Link every engine library alone with what it declares" ON)

# The standard headers that most engine files include are most of what the compiler parses in each
# of them. With clang (the sanitizer build, the one CI builds from nothing) each library parses them
# once, into a precompiled header that every file of the library reads first; clang leaves the time
# stamps out of it, so that ccache can keep it. GCC builds (release) compile every file from its own
# includes alone, so a file that leaves out an include it needs still fails there.
set(GORVAX_ENGINE_PRECOMPILED <algorithm> <array> <atomic> <cerrno> <climits> <cmath> <cstdarg>
  <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <functional> <map> <memory> <mutex> <new>
  <optional> <set> <span> <string> <string_view> <tuple> <unordered_map> <unordered_set> <utility>
  <vector>)

# gorvax_library(<folder> [DEPS <library>...] [LIBS <external>...])
# The library gorvax_<folder> of every source and header under src/<folder>/. The program's entry
# (shell/main.cpp) belongs to no library.
function(gorvax_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;LIBS" ${ARGN})
  if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/src/${name})
    message(FATAL_ERROR "gorvax_library(${name}): there is no folder src/${name}")
  endif()
  file(GLOB_RECURSE files LIST_DIRECTORIES false CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp ${PROJECT_SOURCE_DIR}/src/${name}/*.c ${PROJECT_SOURCE_DIR}/src/${name}/*.h)
  list(FILTER files EXCLUDE REGEX "/src/shell/main\\.cpp$")

  set(sources ${files})
  list(FILTER sources INCLUDE REGEX "\\.(cpp|c)$")
  set(target gorvax_${name})
  set(deps "")
  foreach(dep IN LISTS ARG_DEPS)
    if(NOT TARGET gorvax_${dep})
      message(FATAL_ERROR "gorvax_library(${name}): ${dep} is not declared before it")
    endif()
    list(APPEND deps gorvax_${dep})
  endforeach()
  add_library(${target} STATIC ${files})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_precompile_headers(${target} PRIVATE ${GORVAX_ENGINE_PRECOMPILED})
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
  target_link_libraries(${target} PUBLIC ${deps} ${ARG_LIBS})
  if(GORVAX_LINK_CHECK)
    add_executable(linkcheck_${name} ${PROJECT_SOURCE_DIR}/cmake/LinkCheck.cpp)
    target_link_libraries(linkcheck_${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
  endif()
  set_property(GLOBAL APPEND PROPERTY GORVAX_LIBS ${target})

  file(APPEND ${GORVAX_LIBRARY_MANIFEST} "library ${name} ${ARG_DEPS}\n")
  foreach(file IN LISTS files)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${file})
    file(APPEND ${GORVAX_LIBRARY_MANIFEST} "file ${rel} ${name}\n")
  endforeach()
endfunction()

# The whole engine for programs that use all of it (gorvax_all): the top library brings every other one.
function(gorvax_link_engine top)
  add_library(gorvax_all INTERFACE)
  target_link_libraries(gorvax_all INTERFACE gorvax_${top})
  # Every folder of src/ is a library.
  file(GLOB folders LIST_DIRECTORIES true CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*)
  foreach(folder IN LISTS folders)
    get_filename_component(name ${folder} NAME)
    if(IS_DIRECTORY ${folder} AND NOT TARGET gorvax_${name})
      message(FATAL_ERROR "src/${name} is no library")
    endif()
  endforeach()
  add_test(NAME library_includes COMMAND ${CMAKE_COMMAND} -DMANIFEST=${GORVAX_LIBRARY_MANIFEST}
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR}/src -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake)
endfunction()

# Options for the test programs' own code on top of the build's (the sanitizer build compiles it
# without optimising, at half the cost; the engine code the tests call keeps the build's level).
set(GORVAX_TEST_COMPILE_OPTIONS "" CACHE STRING "Compile options for the test programs' own code")

# One test program per folder of tests/ (tests/vm/*Test.cpp make test_vm). CTest runs each
# GoogleTest suite as one test in one process; GORVAX_TEST_UNIT=test makes every test a CTest test
# of its own, in a process of its own. A test file listed after ALONE (relative to root) replaces engine
# functions with its own at link time and gets a program of its own (test_<folder>_<name>).
set(GORVAX_TEST_UNIT suite CACHE STRING "What CTest runs in one process: a GoogleTest suite or a test")
set_property(CACHE GORVAX_TEST_UNIT PROPERTY STRINGS suite test)

function(gorvax_add_tests root)
  cmake_parse_arguments(ARG "" "" "ALONE" ${ARGN})
  file(GLOB support CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${root}/support/*.cpp)
  if(GORVAX_TEST_FILES_PER_UNIT GREATER 1)
    gorvax_test_units(gorvax_testsupport support SHARED)
  endif()
  add_library(gorvax_testsupport STATIC ${support})
  target_include_directories(gorvax_testsupport PUBLIC ${PROJECT_SOURCE_DIR}/${root} ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tools)
  get_property(tools GLOBAL PROPERTY GORVAX_TOOL_LIBS)
  target_link_libraries(gorvax_testsupport PUBLIC ${tools} gorvax_all GTest::gtest GTest::gmock)
  target_compile_definitions(gorvax_testsupport PUBLIC
    GORVAX_SOURCE_DIR="${PROJECT_SOURCE_DIR}" GORVAX_BINARY_DIR="${PROJECT_BINARY_DIR}")
  target_compile_options(gorvax_testsupport PUBLIC ${GORVAX_TEST_COMPILE_OPTIONS})
  # GoogleTest's headers are most of a test file's parsing. With clang (the sanitizer build, the one
  # that runs the tests in CI) they are parsed once, into a header that every test program reuses;
  # clang leaves the time stamps out of it, so that ccache can keep it. GCC 12 at -O3 reports false
  # -Warray-bounds and -Wstringop-overflow warnings in std::string code inlined through such a
  # header (it no longer knows the code for a system header's), and it saves gcc little: gcc builds
  # merge test files into units instead (GORVAX_TEST_FILES_PER_UNIT), which parse the headers and
  # optimise the code they share once a unit.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_precompile_headers(gorvax_testsupport PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
    target_compile_options(gorvax_testsupport PUBLIC "SHELL:-Xclang -fno-pch-timestamp")
  endif()
  file(GLOB folders LIST_DIRECTORIES true CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${root}/*)
  include(GoogleTest)
  foreach(folder IN LISTS folders)
    if(NOT IS_DIRECTORY ${folder})
      continue()
    endif()
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${folder}/*Test.cpp)
    get_filename_component(stem ${folder} NAME)
    foreach(alone IN LISTS ARG_ALONE)
      set(file ${PROJECT_SOURCE_DIR}/${root}/${alone})
      if(file IN_LIST tests)
        list(REMOVE_ITEM tests ${file})
        get_filename_component(name ${file} NAME_WE)
        gorvax_test_program(test_${stem}_${name} ${file})
      endif()
    endforeach()
    if(tests)
      gorvax_test_program(test_${stem} ${tests})
    endif()
  endforeach()
endfunction()

# Test files compiled together in one unit (0 or 1: each file alone). A unit parses the headers and
# optimises the code its files share (GoogleTest's templates, the support classes' inline code)
# once, not once a file.
set(GORVAX_TEST_FILES_PER_UNIT 0 CACHE STRING "How many test files of a test program make one compiled unit")

# gorvax_test_units(<target> <sources-variable> [SHARED]): replaces the files in <sources-variable>
# by generated units of up to GORVAX_TEST_FILES_PER_UNIT files each. Each test file keeps a namespace
# of its own in its unit, so that helpers of the same name in two files do not meet; the headers it
# includes are included first, outside that namespace (their include guards then keep them out of
# it). SHARED files (the support library's, which define what their headers declare) are included
# as they are. A file that includes an X11 header stays alone: Xlib's macros (None, Bool, Status)
# would rename what the files after it declare. Files are named relative to the unit, so that
# ccache finds the units of another checkout the same.
function(gorvax_test_units target sources_var)
  cmake_parse_arguments(ARG "SHARED" "" "" ${ARGN})
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}_units)
  set(units "")
  set(unit "")
  set(count 0)
  set(index 0)
  foreach(file IN LISTS ${sources_var})
    file(STRINGS ${file} x11 REGEX "^[ \t]*#[ \t]*include[ \t]*<X11/")
    if(x11)
      list(APPEND units ${file})
      continue()
    endif()
    file(RELATIVE_PATH name ${folder} ${file})
    math(EXPR count "${count} + 1")
    if(ARG_SHARED)
      string(APPEND unit "#include \"${name}\"\n")
    else()
      gorvax_test_file_in_namespace(${file} ${name} ${folder} gorvax_test_file_${count} text)
      string(APPEND unit "${text}")
    endif()
    if(count EQUAL GORVAX_TEST_FILES_PER_UNIT)
      set(path ${folder}/unit_${index}.cpp)
      file(CONFIGURE OUTPUT ${path} CONTENT "${unit}" @ONLY)
      list(APPEND units ${path})
      math(EXPR index "${index} + 1")
      set(unit "")
      set(count 0)
    endif()
  endforeach()
  if(count GREATER 0)
    set(path ${folder}/unit_${index}.cpp)
    file(CONFIGURE OUTPUT ${path} CONTENT "${unit}" @ONLY)
    list(APPEND units ${path})
  endif()
  set(${sources_var} ${units} PARENT_SCOPE)
endfunction()

# The text of a unit that includes <file> (named <name> from the unit's <folder>) in <namespace>,
# after the headers it includes.
function(gorvax_test_file_in_namespace file name folder namespace out_var)
  get_filename_component(dir ${file} DIRECTORY)
  set(text "")
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]")
  foreach(line IN LISTS includes)
    # A header named beside the test file is named from the unit by its path.
    set(quoted "")
    if(line MATCHES "include[ \t]*\"([^\"]+)\"")
      set(quoted ${CMAKE_MATCH_1})
    endif()
    if(quoted AND EXISTS ${dir}/${quoted})
      file(RELATIVE_PATH header ${folder} ${dir}/${quoted})
      string(APPEND text "#include \"${header}\"\n")
    else()
      string(APPEND text "${line}\n")
    endif()
  endforeach()
  string(APPEND text "namespace ${namespace} {\n#include \"${name}\"\n}\n")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

function(gorvax_test_program target)
  set(sources ${ARGN})
  list(LENGTH sources files)
  if(GORVAX_TEST_FILES_PER_UNIT GREATER 1 AND files GREATER 1)
    gorvax_test_units(${target} sources)
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE gorvax_testsupport)
  get_target_property(pch gorvax_testsupport PRECOMPILE_HEADERS)
  if(pch)
    target_precompile_headers(${target} REUSE_FROM gorvax_testsupport)
  endif()
  if(GORVAX_TEST_UNIT STREQUAL "test")
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
      PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
  else()
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
    file(GENERATE OUTPUT ${include_file} CONTENT
"set(program [==[$<TARGET_FILE:${target}>]==])
set(directory [==[${PROJECT_BINARY_DIR}]==])
set(list_file [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake]==])
if(EXISTS \"\${program}\")
  include([==[${PROJECT_SOURCE_DIR}/cmake/TestSuites.cmake]==])
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
  endif()
endfunction()

# Each fuzz target runs briefly under CTest; a seed corpus lives in fuzz/corpus/<target>/.
set(GORVAX_FUZZ_SECONDS 5 CACHE STRING "Seconds each fuzz target runs under CTest")
function(gorvax_add_fuzzers root)
  file(GLOB targets CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${root}/*.cpp)
  foreach(file IN LISTS targets)
    get_filename_component(stem ${file} NAME_WE)
    set(target fuzz_${stem})
    add_executable(${target} ${file})
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${target} PRIVATE gorvax_all)
    # What the targets share: "support/..." under the root.
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/${root})
    # Each run starts from the seeds in an emptied work folder: a corpus grown by earlier runs would
    # be replayed whole before the time limit is even looked at.
    set(work ${PROJECT_BINARY_DIR}/fuzz-work/${stem})
    set(seeds ${PROJECT_SOURCE_DIR}/${root}/corpus/${stem})
    add_test(NAME ${target}_fresh COMMAND sh -c "rm -rf \"$1\" && mkdir -p \"$1\"" sh ${work})
    set_tests_properties(${target}_fresh PROPERTIES LABELS fuzz FIXTURES_SETUP ${target}_work)
    set(corpus ${work})
    if(EXISTS ${seeds})
      list(APPEND corpus ${seeds})
    endif()
    add_test(NAME ${target} COMMAND ${target} -max_total_time=${GORVAX_FUZZ_SECONDS} -rss_limit_mb=2048
      -timeout=30 -print_final_stats=0 ${corpus})
    set_tests_properties(${target} PROPERTIES LABELS fuzz TIMEOUT 300 FIXTURES_REQUIRED ${target}_work
      ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
  endforeach()
endfunction()

function(gorvax_add_benchmarks root)
  file(GLOB programs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${root}/*.cpp)
  foreach(file IN LISTS programs)
    get_filename_component(stem ${file} NAME_WE)
    add_executable(bench_${stem} ${file})
    target_link_libraries(bench_${stem} PRIVATE gorvax_all benchmark::benchmark_main)
  endforeach()
endfunction()
