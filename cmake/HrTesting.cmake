# hr_add_test(<name> SOURCES <files...> LIBS <libs...> [FIXTURE <name>])
# One GoogleTest program per call; its cases are registered with CTest one by one.
#
# In the Windows build the programs run under Wine (the toolchain's emulator);
# scripts/test-windows runs them with the ANSI code page 936 (a zh_CN locale
# generated into the build tree), so a double-byte code page is exercised
# everywhere.
if(HR_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# FIXTURE <name> makes every case require that CTest fixture (a server the
# cases talk to, say).
function(hr_add_test name)
  if(NOT HR_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "FIXTURE" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(WIN32)
    target_compile_options(${name} PRIVATE -include "${PROJECT_SOURCE_DIR}/cmake/windows-test-shim.h")
  endif()
  set(fixture)
  if(T_FIXTURE)
    set(fixture FIXTURES_REQUIRED ${T_FIXTURE})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "HR_BUILD_DIR=${PROJECT_BINARY_DIR}" ${fixture})
endfunction()
