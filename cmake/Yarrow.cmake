# Build helpers shared by every folder of the tree.
#
# yarrow_library(NAME [DEPS ...] [PRIVATE_DEPS ...])
#   Builds every .cpp below the current folder into a static library, leaving out tests (*_test.cpp),
#   test helpers (anything in a testing/ folder), fuzz targets (*_fuzz.cpp) and program entry points
#   (*_main.cpp). The tests below the folder, with the folder's testing/ helpers, form one GoogleTest
#   binary NAME_test, registered with CTest. Headers are included from src/ ("support/..."); fakes and
#   fixtures that several folders' tests share live in tests/support/ (yarrow_testsupport).
#   Each fuzz target is added with yarrow_fuzzer and links NAME and the shared test support.
#
# yarrow_fuzzer(SOURCE [LIBRARIES ...])
#   A fuzz target FILE_fuzz.cpp defines LLVMFuzzerTestOneInput; its seed corpus is the folder
#   fuzz/FILE_fuzz/ beside it (small, in the tree; scripts/run-fuzzers finds it by that name). With
#   YARROW_FUZZ on it becomes the libFuzzer binary FILE_fuzz (AddressSanitizer and UBSan, both
#   aborting). Otherwise it is linked with tests/fuzz/Replay.cpp into FILE_fuzz_replay, and the CTest
#   test fuzz_FILE runs it over the seeds, so that every finding kept as a seed is checked by
#   `make check` as well.
function(yarrow_fuzzer source)
  get_filename_component(stem "${source}" NAME_WE)
  get_filename_component(folder "${source}" DIRECTORY)
  if(YARROW_FUZZ)
    add_executable(${stem} "${source}")
    target_compile_options(${stem} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${stem} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${stem} PRIVATE ${ARGN})
    set_property(GLOBAL APPEND PROPERTY YARROW_FUZZERS ${stem})
  elseif(TARGET yarrow_testsupport)  # a build with the tests (GoogleTest installed)
    add_executable(${stem}_replay "${source}" "${CMAKE_SOURCE_DIR}/tests/fuzz/Replay.cpp")
    target_link_libraries(${stem}_replay PRIVATE ${ARGN})
    string(REGEX REPLACE "_fuzz$" "" test_name "${stem}")
    add_test(NAME fuzz_${test_name} COMMAND ${stem}_replay "${folder}/fuzz/${stem}")
  endif()
endfunction()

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

  foreach(fuzzer ${fuzzers})
    yarrow_fuzzer("${fuzzer}" ${name} ${ARG_PRIVATE_DEPS} yarrow_testsupport)
  endforeach()
endfunction()
