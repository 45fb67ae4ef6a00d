# Cross-compiling for 32-bit Windows with the Debian mingw-w64 toolchain.
#
# The -posix compilers give std::thread; the C++ runtime is linked statically
# so nothing but system DLLs is needed at run time. Test programs run under
# Wine through ctest. Libraries built for this target (pugixml, GoogleTest) sit
# in HR_WIN_DEPS, a prefix outside the source tree.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(HR_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${HR_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HR_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${HR_MINGW_TRIPLE}-windres)

if(NOT HR_WIN_DEPS AND DEFINED ENV{HR_WIN_DEPS})
  set(HR_WIN_DEPS "$ENV{HR_WIN_DEPS}")
endif()
set(HR_WIN_DEPS "${HR_WIN_DEPS}" CACHE PATH "Prefix of the libraries built for the Windows target")
# try_compile projects see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES HR_WIN_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${HR_MINGW_TRIPLE})
if(HR_WIN_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH "${HR_WIN_DEPS}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives only: zlib's import library would tie every program to zlib1.dll.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

find_program(HR_WINE wine)
if(HR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${HR_WINE})
endif()
