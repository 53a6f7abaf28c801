# Warnings and test registration shared by both trees.

# Warnings are errors under CI unless a tree says otherwise (the clang fuzz tree does).
if(DEFINED ENV{CI})
  set(qyx_werror_default ON)
else()
  set(qyx_werror_default OFF)
endif()
option(QYX_WERROR "Treat warnings as errors" ${qyx_werror_default})

add_library(qyx_warnings INTERFACE)
target_compile_options(qyx_warnings INTERFACE -Wall -Wextra $<$<BOOL:${QYX_WERROR}>:-Werror>)

# Results of every test executable land here as gtest XML; ./test sums them.
set(QYX_TEST_RESULTS ${CMAKE_BINARY_DIR}/test-results)
file(MAKE_DIRECTORY ${QYX_TEST_RESULTS})

# qyx_add_test(<name> SOURCES ... [LIBS ...] [RESOURCES_DIR dir])
# One executable, registered as one CTest test (under wine, per-case discovery would
# start wine hundreds of times). The gtest XML report is written next to the others.
function(qyx_add_test name)
  cmake_parse_arguments(ARG "" "SHARDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} qyx_gtest_main qyx_warnings)
  # A long program may run as several ctest entries, each a gtest shard of its cases, so that
  # they run side by side; each entry writes its own report.
  set(tests)
  if(ARG_SHARDS)
    math(EXPR last "${ARG_SHARDS} - 1")
    foreach(shard RANGE ${last})
      add_test(NAME ${name}_${shard}
               COMMAND ${name} --gtest_output=xml:test-results/${name}_${shard}.xml
               WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
      set_tests_properties(${name}_${shard} PROPERTIES
                           ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}")
      list(APPEND tests ${name}_${shard})
    endforeach()
  else()
    add_test(NAME ${name}
             COMMAND ${name} --gtest_output=xml:test-results/${name}.xml
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    list(APPEND tests ${name})
  endif()
  foreach(test IN LISTS tests)
    # A limit for a hang, not a measure: under a stress run's load (two busy loops and four
    # programs on two CPUs) a program gets a third of a CPU, so an entry's few minutes of work
    # take three to four times as long.
    set_tests_properties(${test} PROPERTIES TIMEOUT 900)
    if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
      # cmake/wine-run gives each windows test a wine prefix, wineserver and Xvfb of its own (never
      # the user's display, shared with whatever else runs), so they may run side by side.
      get_test_property(${test} ENVIRONMENT environment)
      if(NOT environment)
        set(environment)
      endif()
      list(APPEND environment QYX_WINE_XVFB=1)
      set_tests_properties(${test} PROPERTIES ENVIRONMENT "${environment}")
    endif()
  endforeach()
endfunction()

# qyx_add_benchmark(<name> SOURCES ... [LIBS ...]): Google Benchmark, native Release tree only.
function(qyx_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(QYX_BENCHMARKS)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main qyx_warnings)
  endif()
endfunction()

# Adds <dir> when it has a CMakeLists.txt: components land one by one.
function(qyx_add_component dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()
