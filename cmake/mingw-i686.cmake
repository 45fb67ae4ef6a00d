# Cross-compiling for 32-bit Windows with the Debian mingw-w64 toolchain.
#
# The -posix compilers give std::thread. The C++ runtime is the toolchain's
# DLLs (libstdc++, libgcc_s_dw2, libwinpthread), one copy shared by every
# program and library of a process, so a C++ exception thrown in the host's
# code can unwind through the module's frames and back (see the README's
# Windows section); cmake/HrWindows.cmake puts the DLLs beside every binary.
# Other libraries (zlib, pugixml) are linked statically. Test programs run
# under Wine through ctest. Libraries built for this target (pugixml,
# GoogleTest) sit in HR_WIN_DEPS, a prefix outside the source tree.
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
# (FindZLIB also tries the import library's name, "libz.dll.a", unless told.)
set(ZLIB_USE_STATIC_LIBS ON)

# One unwinder for the whole process: libgcc as its DLL, as libstdc++'s DLL uses it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-shared-libgcc")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-shared-libgcc")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-shared-libgcc")

find_program(HR_WINE wine)
if(HR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${HR_WINE})
endif()
