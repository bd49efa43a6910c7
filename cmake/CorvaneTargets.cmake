# One library per folder, named after the folder; its tests in tests/ build into one program.
#   corvane_folder_library(<target> [LIBS <libs...>] [TEST_LIBS <libs...>])
# Sources are every .cpp of the folder; test sources every .cpp of tests/.
function(corvane_folder_library target)
  cmake_parse_arguments(ARG "" "" "LIBS;TEST_LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_LIBS} Threads::Threads)
  if(CORVANE_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(test_sources)
      # Every test program runs under its own temporary machine root unless the caller set one.
      add_executable(${target}_tests ${test_sources} ${PROJECT_SOURCE_DIR}/foundation/tests/support/processroot.cpp)
      target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_TEST_LIBS} GTest::gtest GTest::gtest_main)
      target_compile_definitions(${target}_tests PRIVATE
        CORVANE_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
        CORVANE_BINARY_DIR="${PROJECT_BINARY_DIR}"
        CORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
      gtest_discover_tests(${target}_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS ${target})
    endif()
  endif()
endfunction()

# A libFuzzer target beside the code it drives: corvane_fuzz_target(<name> <source> LIBS ...)
function(corvane_fuzz_target name source)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  if(CORVANE_FUZZ_ENABLED)
    add_executable(${name} ${source})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  endif()
endfunction()
