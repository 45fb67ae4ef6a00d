#include <dlfcn.h>
#include <link.h>

#include <filesystem>
#include <system_error>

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

String ThisBinaryFolder() {
  Dl_info info{};
  link_map* map = nullptr;
  if (!::dladdr1(reinterpret_cast<void*>(&ThisBinaryFolder), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) ||
      !map)
    throw Exception(std::string_view("cannot tell where this program lies"));
  // The program itself has no name in the loader's list (dli_fname would be
  // its argv[0]); a library has the name it was loaded by.
  std::error_code error;
  std::filesystem::path path = *map->l_name ? std::filesystem::absolute(map->l_name, error)
                                            : std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) throw Exception("cannot tell where this program lies: " + error.message());
  return FromUtf8(path.parent_path().string() + "/");
}

void* DynamicLibrary::Symbol(const char* name) const {
  void* address = ::dlsym(handle_, name);
  if (!address) throw Exception(u"no export " + FromUtf8(name) + u" in " + path_);
  return address;
}

}  // namespace hr
