// Entering the engine's class in the system's class registry, for regsvr32.
#include "engine/cell_engine.h"
#include "platform/com/inproc_server.h"

extern "C" hr::HRESULT STDAPICALLTYPE DllRegisterServer() {
  return hr::RegisterInprocServer(hr::engine::kCellClass, u"Stand-in spreadsheet engine");
}

extern "C" hr::HRESULT STDAPICALLTYPE DllUnregisterServer() {
  return hr::UnregisterInprocServer(hr::engine::kCellClass);
}
