# Build helpers shared by every folder of the tree.
#
# yarrow_library(NAME [DEPS ...] [PRIVATE_DEPS ...])
#   Builds every .cpp below the current folder into a static library, leaving out tests (*_test.cpp),
#   test helpers (anything in a testing/ folder), fuzz targets (*_fuzz.cpp) and program entry points
#   (*_main.cpp). The tests below the folder, with the folder's testing/ helpers, form one GoogleTest
#   binary NAME_test, registered with CTest. Headers are included from src/ ("support/..."); fakes and
#   fixtures that several folders' tests share live in tests/support/ (yarrow_testsupport).
#   Fuzz targets become NAME_<file> when YARROW_FUZZ is on.
function(yarrow_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  list(FILTER sources EXCLUDE REGEX "(_(test|fuzz|main)\\.cpp|/testing/.*)$")
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  file(GLOB_RECURSE helpers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  list(FILTER helpers INCLUDE REGEX "/testing/[^/]*\\.cpp$")
  file(GLOB_RECURSE fuzzers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_fuzz.cpp")

  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()

  if(tests AND TARGET yarrow_testsupport)
    add_executable(${name}_test ${tests} ${helpers})
    target_link_libraries(${name}_test PRIVATE ${name} ${ARG_PRIVATE_DEPS} ${ARG_TEST_DEPS}
                          yarrow_testsupport GTest::gmock GTest::gtest_main)
    add_test(NAME ${name} COMMAND ${name}_test)
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "YARROW_SOURCE_DIR=${CMAKE_SOURCE_DIR};YARROW_BUILD_DIR=${CMAKE_BINARY_DIR}")
  endif()

  if(YARROW_FUZZ)
    foreach(fuzzer ${fuzzers})
      get_filename_component(stem "${fuzzer}" NAME_WE)
      add_executable(${stem} "${fuzzer}")
      target_compile_options(${stem} PRIVATE -fsanitize=fuzzer,address,undefined)
      target_link_options(${stem} PRIVATE -fsanitize=fuzzer,address,undefined)
      target_link_libraries(${stem} PRIVATE ${name} ${ARG_PRIVATE_DEPS})
      set_property(GLOBAL APPEND PROPERTY YARROW_FUZZERS ${stem})
    endforeach()
  endif()
endfunction()
