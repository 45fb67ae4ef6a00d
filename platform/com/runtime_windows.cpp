// The system's COM runtime (ole32): apartments, the class registry and object
// creation. Classes are found through the system registry, where an
// in-process server is entered by its DllRegisterServer (regsvr32).
#include "platform/com/com_windows.h"

namespace hr {

String ComRegistryPath() { return String(); }

HRESULT STDAPICALLTYPE CoInitialize(void* reserved) { return ::CoInitialize(reserved); }

HRESULT STDAPICALLTYPE CoInitializeEx(void* reserved, DWORD model) { return ::CoInitializeEx(reserved, model); }

void STDAPICALLTYPE CoUninitialize() { ::CoUninitialize(); }

HRESULT STDAPICALLTYPE CoGetClassObject(REFCLSID clsid, DWORD context, void* server_info, REFIID riid,
                                        void** object) {
  return ::CoGetClassObject(win::Sys(clsid), context, static_cast<::COSERVERINFO*>(server_info),
                            win::Sys(riid), object);
}

HRESULT STDAPICALLTYPE CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid,
                                        void** object) {
  return ::CoCreateInstance(win::Sys(clsid), win::Sys(outer), context, win::Sys(riid), object);
}

HRESULT STDAPICALLTYPE CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context, DWORD flags,
                                             DWORD* cookie) {
  return ::CoRegisterClassObject(win::Sys(clsid), win::Sys(factory), context, flags,
                                 reinterpret_cast<::DWORD*>(cookie));
}

HRESULT STDAPICALLTYPE CoRevokeClassObject(DWORD cookie) { return ::CoRevokeClassObject(cookie); }

}  // namespace hr
