# hr_add_test(<name> SOURCES <files...> LIBS <libs...>)
# One GoogleTest program per call; its cases are registered with CTest one by one.
if(HR_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

function(hr_add_test name)
  if(NOT HR_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "HR_BUILD_DIR=${PROJECT_BINARY_DIR}")
endfunction()
