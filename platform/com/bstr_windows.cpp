// BSTRs are the system's (oleaut32): text that crosses into another library or
// the host must come from the one allocator every party frees with.
#include "platform/com/com_windows.h"

namespace hr {

BSTR SysAllocString(const OLECHAR* text) { return win::Ours(::SysAllocString(win::Sys(text))); }

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  return win::Ours(::SysAllocStringLen(win::Sys(text), length));
}

void SysFreeString(BSTR text) { ::SysFreeString(win::Sys(text)); }

UINT SysStringLen(BSTR text) { return ::SysStringLen(win::Sys(text)); }

UINT SysStringByteLen(BSTR text) { return ::SysStringByteLen(win::Sys(text)); }

}  // namespace hr
