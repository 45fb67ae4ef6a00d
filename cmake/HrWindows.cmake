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
# DllRegisterServer and DllUnregisterServer exported for the system. Only COM
# calls cross its edge (no C++ object, no C++ exception), so it carries its
# own static C++ runtime and needs no DLL beside it: regsvr32 loads it from
# any path (Wine looks for a library's DLLs beside it only when given a
# Windows path with backslashes).
function(hr_inproc_server target)
  hr_def_exports(${target} "${PROJECT_SOURCE_DIR}/cmake/inproc-server.def")
  if(WIN32)
    target_link_options(${target} PRIVATE -static)
  endif()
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

# The toolchain's C++ runtime DLLs (cmake/mingw-i686.cmake links them
# dynamically), in HR_WINDOWS_RUNTIME_DLLS: every program and library of the
# Windows build needs them beside it, and so does a release.
if(WIN32)
  set(HR_WINDOWS_RUNTIME_DLLS)
  foreach(dll libstdc++-6.dll libgcc_s_dw2-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
      OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
      message(FATAL_ERROR "the toolchain has no ${dll} (${CMAKE_CXX_COMPILER})")
    endif()
    file(REAL_PATH "${path}" path)
    list(APPEND HR_WINDOWS_RUNTIME_DLLS "${path}")
  endforeach()
endif()

# hr_windows_runtime_beside_binaries()
# Copies the runtime DLLs (at configure time) into every folder that receives
# a program or library built below the calling directory, so each runs where
# it was built, under Wine as on Windows.
function(hr_windows_runtime_beside_binaries)
  if(NOT WIN32)
    return()
  endif()
  set(dirs "${CMAKE_CURRENT_SOURCE_DIR}")
  set(destinations)
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(binary_dir DIRECTORY "${dir}" PROPERTY BINARY_DIR)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
        get_target_property(output_dir ${target} RUNTIME_OUTPUT_DIRECTORY)
        if(output_dir)
          list(APPEND destinations "${output_dir}")
        else()
          list(APPEND destinations "${binary_dir}")
        endif()
      endif()
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES destinations)
  foreach(destination IN LISTS destinations)
    file(COPY ${HR_WINDOWS_RUNTIME_DLLS} DESTINATION "${destination}")
  endforeach()
endfunction()
