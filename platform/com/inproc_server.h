// Entering an in-process server library's classes in the system's class
// registry, for the library's DllRegisterServer and DllUnregisterServer.
//
// On Windows a class is entered as CLSID\{id} with its description and an
// InprocServer32 key naming the library these functions are linked into
// (apartment threading). Elsewhere the build's registry file lists the
// classes, so both only answer S_OK.
#pragma once

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

namespace hr {

HRESULT RegisterInprocServer(REFCLSID clsid, StringView description);
// Removes the class's entries; a class that is not entered is no failure.
HRESULT UnregisterInprocServer(REFCLSID clsid);

}  // namespace hr
