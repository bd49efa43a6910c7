# One library per folder, named after the folder; its tests in tests/ build into one program.
#   corvane_folder_library(<target> [SELF_REGISTERING] [LIBS <libs...>] [PRIVATE_LIBS <libs...>]
#                          [EXCLUDE <files...>] [TEST_LIBS <libs...>])
# Sources are every .cpp of the folder but those in EXCLUDE; test sources every .cpp of tests/.
# SELF_REGISTERING marks a library whose units register themselves at static start-up (modules,
# nodes, providers): every program and test program that links it through corvane_link_libraries
# takes it whole (see below).
function(corvane_folder_library target)
  cmake_parse_arguments(ARG "SELF_REGISTERING" "" "LIBS;PRIVATE_LIBS;EXCLUDE;TEST_LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_LIBS} Threads::Threads)
  if(ARG_PRIVATE_LIBS)
    target_link_libraries(${target} PRIVATE ${ARG_PRIVATE_LIBS})
  endif()
  if(ARG_SELF_REGISTERING)
    set_property(TARGET ${target} PROPERTY CORVANE_SELF_REGISTERING TRUE)
  endif()
  if(CORVANE_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(test_sources)
      corvane_test_program(${target}_tests ${test_sources} LIBS ${target} ${ARG_TEST_LIBS})
    endif()
  endif()
endfunction()

# Links libraries into a program or test program; a library marked SELF_REGISTERING is taken whole,
# since nothing calls into most of its objects and a plain static link would drop their
# registrations.
#   corvane_link_libraries(<target> <libs...>)
# A library not yet defined is linked at the end of the configure run, when its mark is known, so a
# program may come before a library it links.
#
# The whole link goes through a second name for the same archive: the library itself also comes in
# plainly through other libraries' links, and an archive taken whole twice defines everything twice.
# The plain copies come after the whole one on the link line and add nothing.
function(corvane_link_libraries target)
  set(later)
  foreach(lib ${ARGN})
    if(TARGET ${lib})
      corvane_link_library(${target} ${lib})
    else()
      string(APPEND later " [[${lib}]]")
    endif()
  endforeach()
  if(later)
    cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL corvane_link_libraries_later [[${target}]] ${later})")
  endif()
endfunction()

function(corvane_link_libraries_later target)
  foreach(lib ${ARGN})
    corvane_link_library(${target} ${lib})
  endforeach()
endfunction()

function(corvane_link_library target lib)
  set(whole FALSE)
  if(TARGET ${lib})
    get_target_property(whole ${lib} CORVANE_SELF_REGISTERING)
  endif()
  if(NOT whole)
    target_link_libraries(${target} PRIVATE ${lib})
    return()
  endif()
  set(alias ${lib}_whole_archive)
  if(NOT TARGET ${alias})
    get_target_property(lib_dir ${lib} ARCHIVE_OUTPUT_DIRECTORY)
    if(NOT lib_dir)
      get_target_property(lib_dir ${lib} BINARY_DIR)
    endif()
    add_library(${alias} STATIC IMPORTED GLOBAL)
    set_target_properties(${alias} PROPERTIES
      IMPORTED_LOCATION ${lib_dir}/${CMAKE_STATIC_LIBRARY_PREFIX}${lib}${CMAKE_STATIC_LIBRARY_SUFFIX}
      INTERFACE_LINK_LIBRARIES ${lib})
  endif()
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${alias}>")
  add_dependencies(${target} ${lib})
endfunction()

# A GoogleTest program: corvane_test_program(<name> <sources...> LIBS <libs...>)
# Every test program runs under its own temporary machine root unless the caller set one.
function(corvane_test_program name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS} ${PROJECT_SOURCE_DIR}/foundation/tests/support/processroot.cpp)
  corvane_link_libraries(${name} ${ARG_LIBS})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    CORVANE_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    CORVANE_BINARY_DIR="${PROJECT_BINARY_DIR}"
    CORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # Each test carries its program's folder as a label (service_fontops_tests: service_fontops).
  string(REGEX REPLACE "_tests$" "" label ${name})
  set(environment)
  if(CORVANE_SANITIZE OR CORVANE_TSAN)
    # The sanitizers' dlopen wrappers look a bare library name up as their own runtime would, not
    # with the run path of the program that asks, so the programs under test would not find the
    # client library beside the build.
    set(environment ENVIRONMENT "LD_LIBRARY_PATH=${PROJECT_BINARY_DIR}/clientlib")
  endif()
  # The peer comparisons over whole CJK faces take minutes on a loaded machine; a hang still ends.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 LABELS ${label} ${environment})
endfunction()

# A libFuzzer target beside the code it drives: corvane_fuzz_target(<name> <source> LIBS ...)
function(corvane_fuzz_target name source)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  if(CORVANE_FUZZ_ENABLED)
    add_executable(${name} ${source})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    corvane_link_libraries(${name} ${ARG_LIBS})
  endif()
endfunction()
