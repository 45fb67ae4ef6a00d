/*
 * Pins the module containing this function, located by the function's address, so FreeLibrary
 * cannot unload it.
 */
#include <windows.h>

#include "platform/parallel/worker_pool.h"

namespace hr {

bool KeepThisBinaryLoaded() {
  HMODULE self = nullptr;
  return ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                              reinterpret_cast<LPCWSTR>(&KeepThisBinaryLoaded), &self) != 0;
}

}  // namespace hr
