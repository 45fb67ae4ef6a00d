// Loading in-process server libraries (the OS part of the runtime).
#pragma once

#include "platform/com/runtime.h"

namespace hr {

// The DllGetClassObject of the library at path (UTF-8), loading it on first
// use; it stays loaded. On failure answers nullptr and sets hr to
// HRESULT_ERROR_MOD_NOT_FOUND (the library does not load) or CO_E_ERRORINDLL
// (it has no such entry point).
DllGetClassObjectFunc LoadServerEntry(const std::string& path, HRESULT& hr);

}  // namespace hr
