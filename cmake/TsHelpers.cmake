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

# ts_export_list(<shared library target> <file listing the exported names>)
# Lets only the C functions of the list (one name per line; '#' starts a
# comment) leave the library, whatever the headers it uses give default
# visibility to: the linker version script is generated from the list, and
# ts_check_exports compares the built library's dynamic symbols with it.
function(ts_export_list target list_file)
  get_filename_component(list_file ${list_file} ABSOLUTE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  file(STRINGS ${list_file} lines)
  set(names)
  foreach(line ${lines})
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line)
      list(APPEND names "${line}")
    endif()
  endforeach()
  list(JOIN names ";\n    " joined)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  # Written only when it changes, so that a configure run relinks nothing.
  file(CONFIGURE OUTPUT ${script}
       CONTENT "{\n  global:\n    ${joined};\n  local: *;\n};\n")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
  target_link_options(${target} PRIVATE -Wl,--version-script=${script})
  ts_check_exports(${target} ${list_file})
endfunction()

# ts_add_text_rules(<target> <namespace>)
# Compiles the character tables, the folding rule and the word split into
# <target>, inside the hidden namespace <namespace>. Corvasse, Dorvane and
# Sembrit each carry their own copy this way; none links another.
function(ts_add_text_rules target ns)
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/corvasse/textrules/text_rules.cc)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/corvasse/textrules
                             ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE TEXT_RULES_NS=${ns})
endfunction()

# ts_add_durable_file(<target> <namespace>)
# Compiles the durable whole-file replace (platform/durable_file.h) and the
# write loop under it (platform/write_all.h) into <target>, inside the
# hidden namespace <namespace>, for the libraries that link nothing of the
# platform layer.
function(ts_add_durable_file target ns)
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/platform/durable_file.cc
                                   ${CMAKE_SOURCE_DIR}/platform/write_all.cc)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE DURABLE_FILE_NS=${ns} WRITE_ALL_NS=${ns})
endfunction()

# ts_add_utf_convert(<target> <namespace> [PUBLIC])
# Compiles the UTF-8 / UTF-16 converter into <target>, inside <namespace>,
# the way ts_add_text_rules compiles the text rules. With PUBLIC the
# targets that link <target> include "utf_convert.h" in the same namespace
# (the agent's common library, and the static cores that the libraries'
# tests and benchmarks link).
function(ts_add_utf_convert target ns)
  set(scope PRIVATE)
  if(ARGC GREATER 2 AND ARGV2 STREQUAL "PUBLIC")
    set(scope PUBLIC)
  endif()
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/corvasse/textrules/utf_convert.cc)
  target_include_directories(${target} ${scope} ${CMAKE_SOURCE_DIR}/corvasse/textrules
                             ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${target} ${scope} UTF_CONVERT_NS=${ns})
endfunction()
