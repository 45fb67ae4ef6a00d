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
# cases talk to, say). WINDOWS_SKIP <cases...> leaves those cases out of the
# Windows build (gtest filter patterns), for cases that cannot hold or only
# cost time there. WINDOWS_LOCK <name>: on Windows no two cases holding the
# same lock run at once (for what only exists once there, the drives' folders).
function(hr_add_test name)
  if(NOT HR_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "FIXTURE;WINDOWS_LOCK" "SOURCES;LIBS;WINDOWS_SKIP" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  hr_windows_test_shim(${name})
  set(fixture)
  if(T_FIXTURE)
    set(fixture FIXTURES_REQUIRED ${T_FIXTURE})
  endif()
  if(WIN32 AND T_WINDOWS_LOCK)
    list(APPEND fixture RESOURCE_LOCK ${T_WINDOWS_LOCK})
  endif()
  set(filter)
  if(WIN32 AND T_WINDOWS_SKIP)
    list(JOIN T_WINDOWS_SKIP ":" skipped)
    set(filter TEST_FILTER "-${skipped}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${filter}
    PROPERTIES ENVIRONMENT "HR_BUILD_DIR=${PROJECT_BINARY_DIR}" ${fixture})
endfunction()

# The POSIX environment calls the tests use, on Windows too: for test programs
# (hr_add_test does it) and for the libraries of fixtures they share.
function(hr_windows_test_shim target)
  if(WIN32)
    target_compile_options(${target} PRIVATE -include "${PROJECT_SOURCE_DIR}/cmake/windows-test-shim.h")
  endif()
endfunction()
