/*
 * Opens each server library once with dlopen, keeps its handle by path under a mutex, and looks up
 * DllGetClassObject anew on every call.
 */
#include <dlfcn.h>

#include <map>
#include <mutex>

#include "platform/com/com_library.h"

namespace hr {

DllGetClassObjectFunc LoadServerEntry(const std::string& path, HRESULT& hr) {
  static std::mutex mutex;
  static std::map<std::string, void*> loaded;  // never closed: objects may outlive any caller
  std::lock_guard<std::mutex> lock(mutex);
  void*& handle = loaded[path];
  if (!handle) handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // Drops the null entry that loaded[path] just inserted, leaving only open libraries in the
    // map.
    loaded.erase(path);
    hr = HRESULT_ERROR_MOD_NOT_FOUND;
    return nullptr;
  }
  void* entry = ::dlsym(handle, "DllGetClassObject");
  if (!entry) {
    hr = CO_E_ERRORINDLL;
    return nullptr;
  }
  hr = S_OK;
  return reinterpret_cast<DllGetClassObjectFunc>(entry);
}

}  // namespace hr
