# Helpers of the Windows build; they do nothing elsewhere.

# The CTest fixture under which the stand-in spreadsheet engine is registered
# (Windows: with regsvr32); tests that create it require it. Empty elsewhere,
# where the build's registry file lists the engine.
if(WIN32)
  set(HR_CELL_ENGINE_FIXTURE hr_cell_engine_registered)
else()
  set(HR_CELL_ENGINE_FIXTURE "")
endif()

# hr_def_exports(<target> <def file>)
# Exports exactly what the .def file names, undecorated. A function declared
# with another calling convention than its .def entry fails the link instead
# of corrupting the stack at run time.
function(hr_def_exports target def)
  if(NOT WIN32)
    return()
  endif()
  target_sources(${target} PRIVATE ${def})
  target_link_options(${target} PRIVATE -Wl,--disable-stdcall-fixup)
  set_target_properties(${target} PROPERTIES PREFIX "")
endfunction()

# hr_inproc_server(<target>)
# An in-process COM server library: DllGetClassObject, DllCanUnloadNow,
# DllRegisterServer and DllUnregisterServer exported for the system.
function(hr_inproc_server target)
  hr_def_exports(${target} "${PROJECT_SOURCE_DIR}/cmake/inproc-server.def")
endfunction()

# hr_regsvr32_fixture(<target> <fixture>)
# Tests that enter the server in the registry before the tests requiring the
# fixture and remove it after them.
function(hr_regsvr32_fixture target fixture)
  if(NOT WIN32 OR NOT HR_BUILD_TESTS)
    return()
  endif()
  add_test(NAME ${target}.register COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} regsvr32 /s $<TARGET_FILE:${target}>)
  add_test(NAME ${target}.unregister COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} regsvr32 /u /s $<TARGET_FILE:${target}>)
  set_tests_properties(${target}.register PROPERTIES FIXTURES_SETUP ${fixture})
  set_tests_properties(${target}.unregister PROPERTIES FIXTURES_CLEANUP ${fixture})
endfunction()

# hr_check_dll_exports(<test name> <target> <names...>)
# A test that the DLL's export table holds exactly these names, undecorated.
function(hr_check_dll_exports test target)
  if(NOT WIN32 OR NOT HR_BUILD_TESTS)
    return()
  endif()
  string(REPLACE ";" "\\;" names "${ARGN}")
  add_test(NAME ${test}
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DLIBRARY=$<TARGET_FILE:${target}> "-DEXPECTED=${names}"
            -P ${PROJECT_SOURCE_DIR}/cmake/check-dll-exports.cmake)
endfunction()
