# quilo_area(<name> SOURCES ... [DEPS ...]) builds src/<name> as the static
# library quilo_<name>, with src/ on the include path ("common/result.hpp").
function(quilo_area name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(quilo_${name} STATIC ${ARG_SOURCES})
  target_include_directories(quilo_${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  target_link_libraries(quilo_${name} PUBLIC ${ARG_DEPS} PRIVATE quilo_warnings)
endfunction()

# quilo_test(<name> SOURCES ... [DEPS ...] [LABELS ...]) builds one GoogleTest
# executable and registers it with CTest under its own name (one suite).
function(quilo_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/src" "${CMAKE_SOURCE_DIR}/tests")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main quilo_warnings)
  target_compile_definitions(${name} PRIVATE
    QUILO_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QUILO_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
endfunction()

# quilo_suite_cores(<test> <cores>): the cores a suite keeps busy, for CTest's
# count (PROCESSORS), at most half of the cores this configuration may use
# (affinity included). CTest starts whichever waiting suite fits the cores
# free at that moment, so a suite that asks for two waits until two are free
# at once; on a two-core machine that happens only after every one-core suite
# is done, and the bigger suites would then run one by one at the end while a
# core idles.
execute_process(COMMAND nproc OUTPUT_VARIABLE QUILO_TEST_CORES OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT QUILO_TEST_CORES MATCHES "^[0-9]+$")
  set(QUILO_TEST_CORES 2)
endif()
function(quilo_suite_cores test cores)
  math(EXPR half "${QUILO_TEST_CORES} / 2")
  if(half LESS 1)
    set(half 1)
  endif()
  if(cores GREATER half)
    set(cores ${half})
  endif()
  set_tests_properties(${test} PROPERTIES PROCESSORS ${cores})
endfunction()

# quilo_compile_alone(<file>...): files of this directory compiled on their own
# in a batched build (QUILO_UNITY_BUILD): their file-local helpers share names
# with another file's of the same target.
function(quilo_compile_alone)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# quilo_suites_need(<what>): called when the tools of a group of suites are
# missing. Under CI (QUILO_CI) that stops the configuration; elsewhere the
# group is left out with a note. The caller returns right after.
function(quilo_suites_need what)
  if(QUILO_CI)
    message(FATAL_ERROR "${what}; CI runs every suite, so install the missing tools (scripts/setup-deps)")
  endif()
  message(STATUS "${what}: left out of this build")
endfunction()

# For the environment of every Node suite: a request a test makes without a
# time limit of its own gives up after a minute, naming what it asked for.
set(QUILO_NODE_TEST_ENV "NODE_OPTIONS=--import=${CMAKE_SOURCE_DIR}/tests/lib/fetch-limit.mjs")
