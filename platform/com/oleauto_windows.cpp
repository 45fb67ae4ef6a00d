// VARIANTs are cleared and copied by the system (oleaut32), which frees what
// they own with the system's allocator.
#include "platform/com/com_windows.h"

namespace hr {

void VariantInit(VARIANT* v) { ::VariantInit(win::Sys(v)); }

HRESULT VariantClear(VARIANT* v) { return ::VariantClear(win::Sys(v)); }

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  return ::VariantCopy(win::Sys(dest), const_cast<::VARIANT*>(win::Sys(src)));
}

}  // namespace hr
