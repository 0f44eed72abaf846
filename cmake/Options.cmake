option(KRV_WERROR "Treat compiler warnings as errors" OFF)
option(KRV_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
# Off for a build that only makes the packages: the tests are most of what a build writes.
option(BUILD_TESTING "Build the tests, the benchmarks and the fuzz targets' replays" ON)
option(KRV_FUZZ "Build the libFuzzer targets in fuzz/ (clang; everything instrumented)" OFF)

add_compile_options(-Wall -Wextra -Wshadow $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>)
# Debug sections compressed: the test programs are linked statically and are mostly debug
# information, and the plain, sanitizer, package and fuzz builds must fit on a small disk together.
add_compile_options(-gz)
add_link_options(-gz)

if(KRV_WERROR)
  add_compile_options(-Werror)
endif()

if(KRV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(KRV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KRV_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  # Coverage for the fuzzer in every library; the fuzz targets alone link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
                      -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# For the shared libraries: no symbol left undefined. Not under KRV_FUZZ: clang links its
# sanitizer runtimes into the program alone, so an instrumented library leaves their symbols to
# be found at load.
set(KRV_NO_UNDEFINED $<$<NOT:$<BOOL:${KRV_FUZZ}>>:LINKER:--no-undefined>)

# krv_add_test(NAME SOURCES... LIBS ...): one GoogleTest program whose cases CTest runs one by one.
function(krv_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} krv_test_support GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()
