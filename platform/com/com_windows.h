// For the Windows implementation files of this piece only: the system's COM
// headers after ours, and the casts between our types and the system's, which
// have the same layout. Our headers come first so the system's macros (E_FAIL,
// SUCCEEDED, ...) cannot reach into them; no file includes the system's COM
// headers any other way together with ours.
#pragma once

#include "platform/com/com.h"

// The system's headers define these (the same stdcall) together with STDAPI
// and the like, but only when they find them undefined.
#undef STDMETHODCALLTYPE
#undef STDAPICALLTYPE

#include <objbase.h>
#include <oleauto.h>
#include <ocidl.h>

#include <cstddef>

namespace hr::win {

inline const ::GUID& Sys(REFGUID id) { return reinterpret_cast<const ::GUID&>(id); }
inline ::IUnknown* Sys(hr::IUnknown* object) { return reinterpret_cast<::IUnknown*>(object); }
inline ::VARIANT* Sys(hr::VARIANT* v) { return reinterpret_cast<::VARIANT*>(v); }
inline const ::VARIANT* Sys(const hr::VARIANT* v) { return reinterpret_cast<const ::VARIANT*>(v); }
inline const wchar_t* Sys(const OLECHAR* text) { return reinterpret_cast<const wchar_t*>(text); }
inline hr::BSTR Ours(::BSTR text) { return reinterpret_cast<hr::BSTR>(text); }
inline ::BSTR Sys(hr::BSTR text) { return reinterpret_cast<::BSTR>(text); }

// What makes the casts sound.
static_assert(sizeof(hr::GUID) == sizeof(::GUID));
static_assert(sizeof(OLECHAR) == sizeof(wchar_t));
static_assert(sizeof(hr::DWORD) == sizeof(::DWORD) && sizeof(hr::HRESULT) == sizeof(::HRESULT));
static_assert(sizeof(hr::VARIANT) == sizeof(::VARIANT));
static_assert(offsetof(hr::VARIANT, bstrVal) == offsetof(::VARIANT, bstrVal));
static_assert(offsetof(hr::VARIANT, dblVal) == offsetof(::VARIANT, dblVal));
static_assert(sizeof(hr::DISPPARAMS) == sizeof(::DISPPARAMS));
static_assert(offsetof(hr::DISPPARAMS, cArgs) == offsetof(::DISPPARAMS, cArgs));
static_assert(sizeof(hr::EXCEPINFO) == sizeof(::EXCEPINFO));
static_assert(offsetof(hr::EXCEPINFO, scode) == offsetof(::EXCEPINFO, scode));
static_assert(sizeof(hr::CONTROLINFO) == sizeof(::CONTROLINFO));

}  // namespace hr::win
