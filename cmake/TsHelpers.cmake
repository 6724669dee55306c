# Small helpers shared by every component's build.

# ts_add_test(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>])
# Builds a GoogleTest binary and registers it with CTest as one test. The
# label "threads" is for tests that start threads (see ts_thread_tests).
function(ts_add_test name)
  if(NOT TS_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if("threads" IN_LIST T_LABELS)
    ts_register_thread_test(${name})
  endif()
endfunction()

# Collects a thread test for the target thread_tests. Under ThreadSanitizer
# it also gets the wrapper that shows OpenMP's fork and join to the
# sanitizer, and the suppressions of cmake/tsan.supp.
function(ts_register_thread_test name)
  set_property(GLOBAL APPEND PROPERTY TS_THREAD_TEST_TARGETS ${name})
  if(TS_TSAN)
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/testing/tsan_openmp.cc)
    set_property(TEST ${name} PROPERTY ENVIRONMENT_MODIFICATION
      "TSAN_OPTIONS=set:suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan.supp second_deadlock_stack=1")
  endif()
endfunction()

# ts_thread_tests(<test targets...>)
# Marks tests that start threads (their own, the fake platform's server, or
# OpenMP's) with the CTest label "threads", as LABELS threads does in
# ts_add_test. The target thread_tests builds every one of them: the
# ThreadSanitizer build makes and runs only these.
function(ts_thread_tests)
  if(NOT TS_TESTS)
    return()
  endif()
  foreach(name ${ARGN})
    set_property(TEST ${name} APPEND PROPERTY LABELS threads)
    ts_register_thread_test(${name})
  endforeach()
endfunction()

# ts_add_bench(<name> SOURCES <files...> [LIBS <targets...>])
# Builds a Google Benchmark binary. CTest runs it once with --tiny (label
# "bench"), so that every benchmark keeps compiling and running.
function(ts_add_bench name)
  if(NOT TS_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} ts_bench_main benchmark::benchmark)
  add_test(NAME ${name} COMMAND ${name} --tiny --benchmark_min_time=0.01)
  set_tests_properties(${name} PROPERTIES LABELS bench TIMEOUT 900)
endfunction()

# ts_check_exports(<shared library target> <file listing the exported names>)
# A CTest test that compares the library's defined dynamic symbols with the list.
function(ts_check_exports target list_file)
  if(NOT TS_TESTS)
    return()
  endif()
  add_test(NAME ${target}_exports
           COMMAND ${CMAKE_SOURCE_DIR}/cmake/check-exports $<TARGET_FILE:${target}>
                   ${list_file})
endfunction()

# ts_add_text_rules(<target> <namespace>)
# Compiles the character tables, the folding rule and the word split into
# <target>, inside the hidden namespace <namespace>. Corvasse, Dorvane and
# Sembrit each carry their own copy this way; none links another.
function(ts_add_text_rules target ns)
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/corvasse/textrules/text_rules.cc)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/corvasse/textrules)
  target_compile_definitions(${target} PRIVATE TEXT_RULES_NS=${ns})
endfunction()

# ts_add_durable_file(<target> <namespace>)
# Compiles the durable whole-file replace (platform/durable_file.h) into
# <target>, inside the hidden namespace <namespace>, for the libraries that
# link nothing of the platform layer.
function(ts_add_durable_file target ns)
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/platform/durable_file.cc)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE DURABLE_FILE_NS=${ns})
endfunction()
