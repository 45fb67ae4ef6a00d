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

void* DynamicLibrary::Symbol(const char* name) const {
  FARPROC address = ::GetProcAddress(static_cast<HMODULE>(handle_), name);
  if (!address) throw Exception(u"no export " + FromUtf8(name) + u" in " + path_);
  return reinterpret_cast<void*>(address);
}

}  // namespace hr
