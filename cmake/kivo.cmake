# Helpers shared by every module's CMakeLists.txt.

function(kivo_add_modules root)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${root}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(list_file IN LISTS lists)
    get_filename_component(dir ${list_file} DIRECTORY)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
    add_subdirectory(${dir} ${CMAKE_BINARY_DIR}/${rel})
  endforeach()
endfunction()

# kivo_module(<name> [DEPS targets...] [PRIVATE_DEPS targets...] [SOURCES files...])
# A static library of every .cpp in the calling folder (not its subfolders),
# plus SOURCES (generated files).
function(kivo_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    # A folder that so far holds only headers.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# kivo_tests(<name> [DEPS targets...] [ALONE gtest-patterns...])
# One GoogleTest executable of every .cpp in the calling folder, run by CTest,
# with the shared helpers of tests/test_support. The tests matching ALONE run
# with nothing beside them: they time what the program does on screen, which a
# machine full of other tests' servers and programs would starve.
function(kivo_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS;ALONE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} kivo_test_support GTest::gmock GTest::gtest_main)
  set(environment "KIVO_BINARY=$<TARGET_FILE:kivo>;KIVO_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  # The limit only ends a test that hangs: the longest end-to-end tests take
  # two and a half minutes here and twice that on a machine full of others.
  set(timeout 600)
  if(NOT ARG_ALONE)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${timeout} ENVIRONMENT "${environment}")
    return()
  endif()
  list(JOIN ARG_ALONE ":" alone)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${alone}"
    PROPERTIES TIMEOUT ${timeout} ENVIRONMENT "${environment}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${alone}"
    PROPERTIES TIMEOUT ${timeout} RUN_SERIAL ON ENVIRONMENT "${environment}")
endfunction()

# kivo_benchmark(<name> [DEPS targets...])
# One Google Benchmark executable of every .cpp in the calling folder; the
# target "benchmarks" builds them all, and only it: a test build has no use
# for them.
function(kivo_benchmark name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} EXCLUDE_FROM_ALL ${sources})
  # bench/ itself for the helpers the benchmarks share.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark_main)
  if(NOT TARGET benchmarks)
    add_custom_target(benchmarks)
  endif()
  add_dependencies(benchmarks ${name})
endfunction()

# kivo_fuzz_target(<name> [DEPS targets...])
# The parser entry of the calling folder (every .cpp there defines
# LLVMFuzzerTestOneInput) and its seed corpus in corpus/. With KIVO_FUZZ it is
# the libFuzzer program fuzz_<name>; otherwise replay_<name> feeds each corpus
# file to the same entry once, so that the sanitizer build runs the corpus as a
# test. Either way CTest runs the corpus as fuzz_<name>_corpus.
function(kivo_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
  if(KIVO_FUZZ)
    set(program fuzz_${name})
    add_executable(${program} ${sources})
    target_link_options(${program} PRIVATE -fsanitize=fuzzer)
    set(replay_args -runs=0 ${corpus})
  else()
    set(program replay_${name})
    add_executable(${program} ${sources} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
    set(replay_args ${corpus})
  endif()
  target_include_directories(${program} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/fuzz)
  target_link_libraries(${program} PRIVATE ${ARG_DEPS})
  add_test(NAME fuzz_${name}_corpus COMMAND ${program} ${replay_args})
  set_tests_properties(fuzz_${name}_corpus PROPERTIES TIMEOUT 300)
endfunction()
