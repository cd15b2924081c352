# Shared build settings and helpers: warnings, sanitizers, tests and fuzz targets.

add_library(qv_options INTERFACE)
target_compile_options(qv_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wno-missing-field-initializers)
if(QV_WERROR)
  target_compile_options(qv_options INTERFACE -Werror)
endif()
if(QV_SANITIZE)
  target_compile_options(qv_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(qv_options INTERFACE -fsanitize=address,undefined)
endif()
if(QV_FUZZ)
  # Undefined behaviour ends the run like a crash, so that its input is kept as one.
  target_compile_options(qv_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                                              -fno-sanitize-recover=undefined)
  target_link_options(qv_options INTERFACE -fsanitize=address,undefined)
endif()

# qv_add_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A static library of one folder; its headers are included as "<folder>/<file>.h" from the tree root.
function(qv_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC qv_options ${A_PUBLIC_LIBS} PRIVATE ${A_PRIVATE_LIBS})
endfunction()

# qv_add_gtest(<name> SOURCES ... [LIBS ...] [LABELS ...])
# One test program; every test case becomes a ctest test, found when ctest runs.
function(qv_add_gtest name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT QV_TESTS)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE qv_options ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    QV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QV_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  # The environment goes through an `env` executor: ctest's ENVIRONMENT property loses its
  # list separators on the way through test discovery.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
    "/usr/bin/env;QV_SOURCE_DIR=${CMAKE_SOURCE_DIR};QV_BIN_DIR=${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  set(props)
  if(A_LABELS)
    set(props PROPERTIES LABELS "${A_LABELS}")
  endif()
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${props})
endfunction()

# qv_add_fuzzer(<name> SOURCE <file> LIBS ... CORPUS <dir>)
# With QV_FUZZ a libFuzzer binary; otherwise a plain program that runs the seed corpus once,
# registered as a ctest test, so every parser meets its corpus in every test run.
function(qv_add_fuzzer name)
  cmake_parse_arguments(A "" "SOURCE;CORPUS" "LIBS" ${ARGN})
  if(QV_FUZZ)
    add_executable(${name} ${A_SOURCE})
    target_link_libraries(${name} PRIVATE qv_options ${A_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  elseif(QV_TESTS)
    add_executable(${name} ${A_SOURCE} ${CMAKE_SOURCE_DIR}/fuzz/corpus_runner.cpp)
    target_link_libraries(${name} PRIVATE qv_options ${A_LIBS})
    add_test(NAME fuzz_corpus.${name} COMMAND ${name} ${A_CORPUS})
  endif()
endfunction()
