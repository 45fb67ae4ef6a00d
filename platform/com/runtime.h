// The COM runtime: apartments, object creation by class id, class registry.
//
// Classes are found first among the class objects registered in this process
// (CoRegisterClassObject), then in the class registry file, which maps class
// ids to in-process server libraries, as the system registry's in-process
// server entries do. That file is the one HR_COM_REGISTRY names, else the one
// installed with the library, else the one generated into the build. A
// library is loaded on first use, asked for its class object through its
// exported DllGetClassObject, and stays loaded for the life of the process.
//
// Registry file: one class per line, "{class id} library path", the path
// absolute or relative to the file's folder; blank lines and lines starting
// with "#" are ignored.
#pragma once

#include "platform/com/interfaces.h"

namespace hr {

// Class contexts.
inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER;

// Apartment models.
inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

// CoRegisterClassObject usage.
inline constexpr DWORD REGCLS_SINGLEUSE = 0;
inline constexpr DWORD REGCLS_MULTIPLEUSE = 1;

// Enters the calling thread into an apartment (single-threaded for
// CoInitialize). S_OK the first time, S_FALSE when the thread already is in one
// of that model, RPC_E_CHANGED_MODE for another model. Every successful call
// is matched by one CoUninitialize.
HRESULT STDAPICALLTYPE CoInitialize(void* reserved);
HRESULT STDAPICALLTYPE CoInitializeEx(void* reserved, DWORD model);
// Leaves the apartment once; a thread that is in none is left alone.
void STDAPICALLTYPE CoUninitialize();

// The class object of clsid, asked for riid. CO_E_NOTINITIALIZED outside an
// apartment, REGDB_E_CLASSNOTREG for an unknown class,
// HRESULT_ERROR_MOD_NOT_FOUND when its library does not load,
// CO_E_ERRORINDLL when the library has no DllGetClassObject.
HRESULT STDAPICALLTYPE CoGetClassObject(REFCLSID clsid, DWORD context, void* server_info,
                                        REFIID riid, void** object);
// A new object of clsid through its class object, asked for riid.
HRESULT STDAPICALLTYPE CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context,
                                        REFIID riid, void** object);

// Makes factory the class object of clsid for this process until revoked;
// it wins over the registry file. The cookie identifies the registration.
HRESULT STDAPICALLTYPE CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context,
                                             DWORD flags, DWORD* cookie);
HRESULT STDAPICALLTYPE CoRevokeClassObject(DWORD cookie);

// The entry point every in-process server library exports.
using DllGetClassObjectFunc = HRESULT(STDAPICALLTYPE*)(REFCLSID clsid, REFIID riid, void** object);

// The registry file in use: HR_COM_REGISTRY, else the one installed with the
// library or program holding this code (found from its folder), else the one
// of the build.
String ComRegistryPath();

}  // namespace hr
