# Helpers that keep every folder's CMakeLists.txt to a few lines.

# tvn_library(<name> [DEPENDS <targets...>])
# One static library from every .cpp in the calling folder (not its
# subfolders, which are libraries of their own). Includes are
# written from the project root ("platform/child_process.h").
function(tvn_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    # A folder with headers only so far: still a target others can link.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# Test code is compiled lightly: the code under test keeps its own
# optimisation, while -O1 compiles the GoogleTest-heavy test files in about
# 60% of the time -O2 takes. Under the sanitizers (TVN_FUZZ) the test files
# are not optimised at all: still instrumented, they compile in less than
# half the time -O1 takes there, and the engine they call keeps its -O1.
function(tvn_use_test_compile_settings target)
  if(TVN_FUZZ)
    target_compile_options(${target} PRIVATE -O0)
  else()
    target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O1>)
  endif()
endfunction()

set(TVN_TEST_SHARDS 0 CACHE STRING
    "CTest tests per test executable, each a GoogleTest shard; 0: one CTest test per test case")

# tvn_test(<name> [DEPENDS <targets...>] [RUNS <executables...>])
# One GoogleTest executable from every .cpp in the calling tests folder;
# each test case (or each of TVN_TEST_SHARDS shards) becomes a CTest test labelled with the tree it tests
# ("engine" for tests/engine/...), and the executable joins the build target
# tvn_<label>_tests. The engine's tests are left out when TVN_ENGINE_TESTS is
# off (./test.sh runs them under the sanitizers instead). RUNS names the project's executables the tests start as
# child processes, so building the test builds them too. GUI tests run on
# Qt's offscreen platform. (gtest_discover_tests passes one ENVIRONMENT entry
# only; test.sh exports TVN_BIN_DIR, and tests fall back to their own folder.)
function(tvn_test name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;RUNS" ${ARGN})
  file(RELATIVE_PATH tree ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" label "${tree}")
  if(label STREQUAL "engine" AND NOT TVN_ENGINE_TESTS AND NOT TVN_FUZZ)
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} tvn_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  tvn_use_test_compile_settings(${name})
  if(ARG_RUNS)
    add_dependencies(${name} ${ARG_RUNS})
  endif()
  if(TVN_TEST_SHARDS GREATER 0)
    # A few processes per executable instead of one per test case: under the
    # sanitizers each process start costs more than most cases take.
    math(EXPR last_shard "${TVN_TEST_SHARDS} - 1")
    foreach(shard RANGE ${last_shard})
      add_test(NAME ${name}.shard${shard} COMMAND ${name})
      set_tests_properties(${name}.shard${shard} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TVN_BIN_DIR=${CMAKE_BINARY_DIR}/bin;GTEST_TOTAL_SHARDS=${TVN_TEST_SHARDS};GTEST_SHARD_INDEX=${shard}"
        TIMEOUT 1500
        LABELS ${label})
    endforeach()
  else()
    gtest_discover_tests(${name}
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                 TIMEOUT 300
                 LABELS ${label})
  endif()
  if(NOT TARGET tvn_${label}_tests)
    add_custom_target(tvn_${label}_tests)
  endif()
  add_dependencies(tvn_${label}_tests ${name})
endfunction()

# tvn_benchmark(<name> [DEPENDS <targets...>])
# One Google Benchmark executable from every .cpp in the calling bench folder.
# Benchmarks are built with the tests but run only by hand.
function(tvn_benchmark name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
