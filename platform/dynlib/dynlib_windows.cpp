/*
 * Holds a loaded DLL for the life of its object, looks up exports in it, and finds the folder of
 * the module this code is linked into. A failed load raises the system's error number, a missing
 * export its name and the library's path.
 */
#include <windows.h>

#include "platform/dynlib/dynlib.h"
#include "platform/failure/failure.h"

namespace hr {

DynamicLibrary::DynamicLibrary(const String& path) : path_(path) {
  handle_ = ::LoadLibraryW(reinterpret_cast<const wchar_t*>(path.c_str()));
  if (!handle_) throw Exception(u"cannot load " + path + u": error " + IntToStr(::GetLastError()));
}

DynamicLibrary::~DynamicLibrary() {
  if (handle_) ::FreeLibrary(static_cast<HMODULE>(handle_));
}

String ThisBinaryFolder() {
  HMODULE self = nullptr;
  // This function's own address selects the module, so a DLL finds itself and not its host
  // program. The reference count is unchanged, so self must not be freed.
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&ThisBinaryFolder), &self))
    throw Exception(u"cannot tell where this program lies: error " + IntToStr(::GetLastError()));
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = ::GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) throw Exception(u"cannot tell where this program lies: error " + IntToStr(::GetLastError()));
    // A truncated path gives a length equal to the buffer size, so the buffer doubles until the
    // length is smaller.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  path.resize(path.find_last_of(L"\\/") + 1);
  return String(path.begin(), path.end());
}

void* DynamicLibrary::Symbol(const char* name) const {
  FARPROC address = ::GetProcAddress(static_cast<HMODULE>(handle_), name);
  if (!address) throw Exception(u"no export " + FromUtf8(name) + u" in " + path_);
  return reinterpret_cast<void*>(address);
}

}  // namespace hr
