// A library standing in for the module: two exports that run their bodies
// through GuardExport, as the module's do.
#include "platform/boundary/boundary.h"
#include "platform/com/com_types.h"
#include "platform/failure/failure.h"

namespace {

bool g_released = false;

struct Holder {
  ~Holder() { g_released = true; }
};

}  // namespace

// Fails with text, after a local object of the body was released.
extern "C" int STDAPICALLTYPE FailWith(const char16_t* text) {
  g_released = false;
  return hr::GuardExport([&]() -> int {
    Holder holder;
    throw hr::Exception(hr::String(text));
  });
}

// Whether the body's local object was released (before the host saw the failure).
extern "C" int STDAPICALLTYPE BodyReleased() { return g_released ? 1 : 0; }
