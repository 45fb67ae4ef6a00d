/*
 * Turns an automation VARIANT into the platform's Variant by switching on its type with the
 * by-reference bit taken off. One helper fetches the value from the record or through its pointer,
 * so both forms share a case. Whatever has no case, and any null reference, ends in the same
 * EConvertError.
 */
#include "platform/com/variant_convert.h"

#include <cstdio>

#include "platform/failure/failure.h"

namespace hr {

namespace {

[[noreturn]] void Unsupported(VARTYPE vt) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "Unsupported variant type (0x%04X)", static_cast<unsigned>(vt));
  throw EConvertError(std::string_view(buf));
}

// Reads a value of type T either in place or through the reference.
template <class T>
T Read(const VARIANT& v, T VARIANT::*direct, T* VARIANT::*ref) {
  // For vt 0x4003 this reads *plVal, for 0x0003 lVal. A null pointer raises the error instead of
  // being followed.
  if (v.vt & VT_BYREF) {
    if (!(v.*ref)) Unsupported(v.vt);
    return *(v.*ref);
  }
  return v.*direct;
}

}  // namespace

Variant VariantToHr(const VARIANT& v) {
  if (v.vt == (VT_VARIANT | VT_BYREF)) {
    // A reference to another such reference is refused, so the recursion goes one step deep at
    // most, even if a VARIANT refers to itself.
    if (!v.pvarVal || v.pvarVal->vt == (VT_VARIANT | VT_BYREF)) Unsupported(v.vt);
    return VariantToHr(*v.pvarVal);
  }
  switch (v.vt & ~VT_BYREF) {
    case VT_EMPTY:
      if (v.vt & VT_BYREF) break;
      return VarEmpty{};
    case VT_NULL:
      if (v.vt & VT_BYREF) break;
      return VarNull{};
    case VT_I1: return int32_t{Read(v, &VARIANT::cVal, &VARIANT::pcVal)};
    case VT_UI1: return int32_t{Read(v, &VARIANT::bVal, &VARIANT::pbVal)};
    case VT_I2: return int32_t{Read(v, &VARIANT::iVal, &VARIANT::piVal)};
    case VT_UI2: return int32_t{Read(v, &VARIANT::uiVal, &VARIANT::puiVal)};
    case VT_I4: return int32_t{Read(v, &VARIANT::lVal, &VARIANT::plVal)};
    case VT_INT: return int32_t{Read(v, &VARIANT::intVal, &VARIANT::pintVal)};
    // Unsigned 32-bit values need the wider type: 4294967295 does not fit int32_t, while the
    // largest VT_UI2, 65535, does.
    case VT_UI4: return int64_t{Read(v, &VARIANT::ulVal, &VARIANT::pulVal)};
    case VT_UINT: return int64_t{Read(v, &VARIANT::uintVal, &VARIANT::puintVal)};
    case VT_I8: return int64_t{Read(v, &VARIANT::llVal, &VARIANT::pllVal)};
    case VT_R4: return double{Read(v, &VARIANT::fltVal, &VARIANT::pfltVal)};
    case VT_R8: return Read(v, &VARIANT::dblVal, &VARIANT::pdblVal);
    // Any non-zero value counts as true, not just VARIANT_TRUE (-1).
    case VT_BOOL: return Read(v, &VARIANT::boolVal, &VARIANT::pboolVal) != VARIANT_FALSE;
    case VT_BSTR: return String(BStrView(Read(v, &VARIANT::bstrVal, &VARIANT::pbstrVal)));
    default:
      break;
  }
  Unsupported(v.vt);
}

}  // namespace hr
