/*
 * Creates COM objects by class id without a system runtime. A thread enters an apartment; its
 * request then goes to a class object registered in the process or to a server library listed in a
 * text file. Object creation builds on the class object lookup and uses the factory that it
 * returns. Apartment state belongs to each thread, while registrations are shared by the whole
 * process and guarded by one mutex.
 */
#include "platform/com/runtime.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/com_library.h"
#include "platform/dynlib/dynlib.h"

namespace hr {

namespace {

// A depth of 0 means the thread is in no apartment; model counts only while depth is above 0.
struct Apartment {
  int depth = 0;
  DWORD model = COINIT_APARTMENTTHREADED;
};
thread_local Apartment apartment;

struct Registration {
  DWORD cookie;
  CLSID clsid;
  IUnknown* factory;
};

// The mutex and the list are built on first use, so a registration made during static
// initialisation elsewhere finds them ready.
std::mutex& RegistrationMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<Registration>& Registrations() {
  static std::vector<Registration> list;
  return list;
}

// A referenced class object registered for clsid, or nullptr.
IUnknown* RegisteredFactory(REFCLSID clsid) {
  // The reference is taken under the lock; otherwise a concurrent revoke could release the last
  // one before the caller holds its own.
  std::lock_guard<std::mutex> lock(RegistrationMutex());
  for (const Registration& r : Registrations()) {
    if (r.clsid == clsid) {
      r.factory->AddRef();
      return r.factory;
    }
  }
  return nullptr;
}

// The library the registry file lists for clsid (UTF-8 path), if any.
std::optional<std::string> RegisteredLibrary(REFCLSID clsid) {
  std::string registry = ToUtf8(ComRegistryPath());
  if (registry.empty()) return std::nullopt;
  // The file is read afresh for each lookup, so edits take effect at the next one. A file that
  // does not open yields no lines and so no library.
  std::ifstream in(registry);
  std::string line;
  while (std::getline(in, line)) {
    std::string_view text = Trim(std::string_view(line));
    if (text.empty() || text.front() == '#') continue;
    // Only the first blank or tab separates the fields, so the library path may itself contain
    // spaces. Lines without a gap or with an unreadable id are skipped, and the first match wins.
    size_t gap = text.find_first_of(" \t");
    if (gap == std::string_view::npos) continue;
    std::optional<GUID> id = TryStringToGUID(text.substr(0, gap));
    if (!id || !(*id == clsid)) continue;
    std::filesystem::path library(std::string(Trim(text.substr(gap))));
    // With the registry at /opt/app/classes.txt, the entry lib/a.so becomes /opt/app/lib/a.so,
    // whatever the current folder is.
    if (library.is_relative()) library = std::filesystem::path(registry).parent_path() / library;
    return library.string();
  }
  return std::nullopt;
}

}  // namespace

String ComRegistryPath() {
  // An empty variable counts as unset. A path given here is not checked for existence, so a wrong
  // one does not fall through to the other registries.
  if (const char* path = std::getenv("HR_COM_REGISTRY"); path && *path) return FromUtf8(path);
#ifdef HR_COM_INSTALLED_REGISTRY
  String installed = ThisBinaryFolder() + FromUtf8(HR_COM_INSTALLED_REGISTRY);
  std::error_code error;
  // The error_code overload reports a file system error as "not there" instead of throwing.
  if (std::filesystem::exists(std::filesystem::path(ToUtf8(installed)), error)) return installed;
#endif
#ifdef HR_COM_DEFAULT_REGISTRY
  return FromUtf8(HR_COM_DEFAULT_REGISTRY);
#else
  return String();
#endif
}

HRESULT STDAPICALLTYPE CoInitializeEx(void*, DWORD model) {
  if (apartment.depth > 0) return apartment.model == model ? S_FALSE : RPC_E_CHANGED_MODE;
  apartment.depth = 1;
  apartment.model = model;
  return S_OK;
}

HRESULT STDAPICALLTYPE CoInitialize(void* reserved) {
  return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

void STDAPICALLTYPE CoUninitialize() {
  if (apartment.depth > 0) --apartment.depth;
}

HRESULT STDAPICALLTYPE CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID riid,
                                        void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (apartment.depth == 0) return CO_E_NOTINITIALIZED;
  // Registered class objects are tried before context is looked at, so they serve any context.
  // QueryInterface gives the caller its own reference, and the one taken for the lookup is then
  // released.
  if (IUnknown* factory = RegisteredFactory(clsid)) {
    HRESULT hr = factory->QueryInterface(riid, object);
    factory->Release();
    return hr;
  }
  if ((context & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  std::optional<std::string> library = RegisteredLibrary(clsid);
  if (!library) return REGDB_E_CLASSNOTREG;
  HRESULT hr = S_OK;
  DllGetClassObjectFunc entry = LoadServerEntry(*library, hr);
  if (!entry) return hr;
  return entry(clsid, riid, object);
}

HRESULT STDAPICALLTYPE CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context,
                                        REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory,
                                reinterpret_cast<void**>(&factory));
  // On failure factory was never set, and the caller's pointer is already null.
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(outer, riid, object);
  factory->Release();
  return hr;
}

HRESULT STDAPICALLTYPE CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD, DWORD,
                                             DWORD* cookie) {
  if (!factory || !cookie) return E_INVALIDARG;
  if (apartment.depth == 0) return CO_E_NOTINITIALIZED;
  // The counter changes only under the lock, which keeps concurrent registrations from sharing a
  // cookie. Counting starts at 1. If cookies 1 and 2 name the same class, the list holds 2 before
  // 1, and revoking 2 brings 1 back into use.
  static DWORD last_cookie = 0;
  std::lock_guard<std::mutex> lock(RegistrationMutex());
  factory->AddRef();
  *cookie = ++last_cookie;
  // Newest first, so a later registration of the same class wins.
  Registrations().insert(Registrations().begin(), Registration{*cookie, clsid, factory});
  return S_OK;
}

HRESULT STDAPICALLTYPE CoRevokeClassObject(DWORD cookie) {
  // Takes over the list's reference, so the object outlives the erase and can be released once the
  // lock is gone.
  IUnknown* factory = nullptr;
  {
    std::lock_guard<std::mutex> lock(RegistrationMutex());
    auto& list = Registrations();
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (it->cookie == cookie) {
        factory = it->factory;
        list.erase(it);
        break;
      }
    }
  }
  if (!factory) return E_INVALIDARG;
  factory->Release();  // outside the lock: the object may call back into the runtime
  return S_OK;
}

}  // namespace hr
