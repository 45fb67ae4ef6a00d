// The engine library's entry points: its class object, and whether it may be
// unloaded.
#include <atomic>

#include "engine/cell_engine.h"

// The library is built with hidden symbols; these two are its interface.
#define HR_ENGINE_ENTRY extern "C" __attribute__((visibility("default")))

namespace hr::engine {
namespace {

std::atomic<long> server_locks{0};

class CellEngineFactory final : public ComObject<IClassFactory> {
 public:
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    try {
      return MakeComObject<CellEngine>()->QueryInterface(riid, object);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    server_locks += lock ? 1 : -1;
    return S_OK;
  }
};

}  // namespace
}  // namespace hr::engine

HR_ENGINE_ENTRY hr::HRESULT STDAPICALLTYPE DllGetClassObject(hr::REFCLSID clsid, hr::REFIID riid, void** object) {
  using namespace hr;
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!(clsid == engine::kCellClass)) return CLASS_E_CLASSNOTAVAILABLE;
  try {
    return MakeComObject<engine::CellEngineFactory>()->QueryInterface(riid, object);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HR_ENGINE_ENTRY hr::HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  using namespace hr;
  return engine::CellEngine::LiveObjects() == 0 && engine::server_locks == 0 ? S_OK : S_FALSE;
}
