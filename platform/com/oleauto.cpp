/*
 * Keeps the ownership of VARIANT contents straight without calling the system. A type check guards
 * both clearing and copying, so an unsupported type is refused before anything is freed or
 * overwritten. Copying empties the destination first, then gives it a BSTR or interface reference
 * of its own.
 */
#include "platform/com/oleauto.h"

#include <cstring>

#include "platform/com/interfaces.h"

namespace hr {

namespace {

// Empty and null pass only by value, VT_VARIANT only by reference. 0x4008 (a BSTR by reference)
// passes; 0x2008 has a bit outside both masks and is refused.
bool KnownType(VARTYPE vt) {
  VARTYPE base = vt & VT_TYPEMASK;
  if ((vt & ~(VT_TYPEMASK | VT_BYREF)) != 0) return false;  // arrays and vectors: not supported
  switch (base) {
    case VT_EMPTY:
    case VT_NULL:
      return (vt & VT_BYREF) == 0;
    case VT_VARIANT:
      return (vt & VT_BYREF) != 0;
    case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BSTR:
    case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_UNKNOWN: case VT_I1: case VT_UI1:
    case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
      return true;
    default:
      return false;
  }
}

}  // namespace

void VariantInit(VARIANT* v) {
  std::memset(static_cast<void*>(v), 0, sizeof *v);
  v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  if (!KnownType(v->vt)) return DISP_E_BADVARTYPE;
  // Switches on the whole vt, so VT_BYREF | VT_BSTR falls to default and the referenced string is
  // not freed.
  switch (v->vt) {
    case VT_BSTR:
      SysFreeString(v->bstrVal);
      break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      if (v->punkVal) v->punkVal->Release();
      break;
    default:
      break;
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  // Clearing dest would otherwise free the very value to be copied.
  if (dest == src) return S_OK;
  if (!KnownType(src->vt)) return DISP_E_BADVARTYPE;
  HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) return hr;
  if (src->vt == VT_BSTR && src->bstrVal) {
    BSTR copy = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
    // dest was cleared above, so it stays VT_EMPTY when the allocation fails.
    if (!copy) return E_OUTOFMEMORY;
    *dest = *src;
    dest->bstrVal = copy;
    return S_OK;
  }
  *dest = *src;
  if ((src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) && src->punkVal) src->punkVal->AddRef();
  return S_OK;
}

}  // namespace hr
