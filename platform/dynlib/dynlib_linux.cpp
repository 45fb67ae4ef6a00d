#include <dlfcn.h>

#include "platform/dynlib/dynlib.h"
#include "platform/failure/failure.h"

namespace hr {

DynamicLibrary::DynamicLibrary(const String& path) : path_(path) {
  // RTLD_LOCAL keeps the library's copy of shared code apart from the caller's.
  handle_ = ::dlopen(ToUtf8(path).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) throw Exception(u"cannot load " + path + u": " + FromUtf8(::dlerror()));
}

DynamicLibrary::~DynamicLibrary() {
  if (handle_) ::dlclose(handle_);
}

void* DynamicLibrary::Symbol(const char* name) const {
  void* address = ::dlsym(handle_, name);
  if (!address) throw Exception(u"no export " + FromUtf8(name) + u" in " + path_);
  return address;
}

}  // namespace hr
