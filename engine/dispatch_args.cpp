/*
 * Reads the arguments of one automation call as typed values, by their declared position. Expect
 * has to succeed first, since it establishes the count and the array that the readers index
 * unchecked. A reader then either sets its output and returns S_OK, or records the failing
 * argument through Fail and returns the error.
 */
#include "engine/dispatch_args.h"

#include <cmath>

namespace hr::engine {

namespace {

// Follows one level only; a variant inside that again points to a variant is left for the caller
// to refuse.
const VARIANT& Deref(const VARIANT& v) {
  return v.vt == (VT_VARIANT | VT_BYREF) && v.pvarVal ? *v.pvarVal : v;
}

}  // namespace

DispArgs::DispArgs(const DISPPARAMS* params, UINT* arg_err) : params_(params), arg_err_(arg_err) {}

HRESULT DispArgs::Expect(UINT count) const {
  UINT given = params_ ? params_->cArgs : 0;
  if (params_ && params_->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
  if (given != count) return DISP_E_BADPARAMCOUNT;
  if (count && !params_->rgvarg) return E_INVALIDARG;
  return S_OK;
}

// The array runs last to first: of three arguments, position 0 is rgvarg[2].
const VARIANT& DispArgs::At(UINT pos) const { return params_->rgvarg[params_->cArgs - 1 - pos]; }

HRESULT DispArgs::Fail(UINT pos, HRESULT hr) const {
  // Reports the index in the array, not the declared position.
  if (arg_err_) *arg_err_ = params_->cArgs - 1 - pos;
  return hr;
}

HRESULT DispArgs::Integer(UINT pos, int64_t min, int64_t max, int64_t& out) const {
  const VARIANT& v = Deref(At(pos));
  bool ref = (v.vt & VT_BYREF) != 0;
  // The typed pointers share a union with byref, so this one test covers them all.
  if (ref && !v.byref) return Fail(pos, DISP_E_TYPEMISMATCH);
  double real = 0;
  bool is_real = false;
  switch (v.vt & ~VT_BYREF) {
    // An empty argument reads as 0, but there is no such thing as a reference to an empty one.
    case VT_EMPTY: if (ref) return Fail(pos, DISP_E_TYPEMISMATCH); out = 0; break;
    case VT_I1: out = ref ? *v.pcVal : v.cVal; break;
    case VT_UI1: out = ref ? *v.pbVal : v.bVal; break;
    case VT_I2: out = ref ? *v.piVal : v.iVal; break;
    case VT_UI2: out = ref ? *v.puiVal : v.uiVal; break;
    case VT_I4: out = ref ? *v.plVal : v.lVal; break;
    case VT_INT: out = ref ? *v.pintVal : v.intVal; break;
    case VT_UI4: out = ref ? *v.pulVal : v.ulVal; break;
    case VT_UINT: out = ref ? *v.puintVal : v.uintVal; break;
    case VT_I8: out = ref ? *v.pllVal : v.llVal; break;
    // VARIANT_TRUE is -1, so true reads as -1 and not as 1.
    case VT_BOOL: out = ref ? *v.pboolVal : v.boolVal; break;
    case VT_R4: real = ref ? *v.pfltVal : v.fltVal; is_real = true; break;
    case VT_R8: real = ref ? *v.pdblVal : v.dblVal; is_real = true; break;
    default: return Fail(pos, DISP_E_TYPEMISMATCH);
  }
  if (is_real) {
    // Reals are coerced to the nearest integer, ties to even, as the platform does.
    if (!std::isfinite(real)) return Fail(pos, DISP_E_OVERFLOW);
    real = std::nearbyint(real);
    // Checked after rounding and before the cast, which is undefined for a double out of range.
    // For a Short, 32767.4 passes as 32767, while 32767.5 rounds to 32768 and overflows.
    if (real < static_cast<double>(min) || real > static_cast<double>(max)) return Fail(pos, DISP_E_OVERFLOW);
    out = static_cast<int64_t>(real);
  }
  if (out < min || out > max) return Fail(pos, DISP_E_OVERFLOW);
  return S_OK;
}

HRESULT DispArgs::Int(UINT pos, int32_t& out) const {
  int64_t value = 0;
  HRESULT hr = Integer(pos, INT32_MIN, INT32_MAX, value);
  // On failure the caller's variable keeps its value.
  if (SUCCEEDED(hr)) out = static_cast<int32_t>(value);
  return hr;
}

HRESULT DispArgs::Short(UINT pos, int16_t& out) const {
  int64_t value = 0;
  HRESULT hr = Integer(pos, INT16_MIN, INT16_MAX, value);
  if (SUCCEEDED(hr)) out = static_cast<int16_t>(value);
  return hr;
}

HRESULT DispArgs::Text(UINT pos, StringView& out) const {
  const VARIANT& v = Deref(At(pos));
  if (v.vt == VT_EMPTY) {
    out = StringView();
  } else if (v.vt == VT_BSTR) {
    // A view, not a copy: it holds only as long as the caller's string does.
    out = BStrView(v.bstrVal);
  } else if (v.vt == (VT_BSTR | VT_BYREF) && v.pbstrVal) {
    out = BStrView(*v.pbstrVal);
  } else {
    return Fail(pos, DISP_E_TYPEMISMATCH);
  }
  return S_OK;
}

HRESULT DispArgs::VariantOut(UINT pos, VARIANT*& out) const {
  // No Deref here: the reference itself is wanted, as the place to write the answer.
  const VARIANT& v = At(pos);
  if (v.vt != (VT_VARIANT | VT_BYREF) || !v.pvarVal) return Fail(pos, DISP_E_TYPEMISMATCH);
  out = v.pvarVal;
  return S_OK;
}

HRESULT DispArgs::DoubleOut(UINT pos, double*& out) const {
  const VARIANT& v = At(pos);
  // The type must match exactly, so a reference to a VARIANT is refused even if that holds a
  // double.
  if (v.vt != (VT_R8 | VT_BYREF) || !v.pdblVal) return Fail(pos, DISP_E_TYPEMISMATCH);
  out = v.pdblVal;
  return S_OK;
}

}  // namespace hr::engine
