// Reading the positional arguments of an IDispatch::Invoke call the way an
// automation object does: a count check, values coerced to the declared type
// where the platform coerces them, by-reference arguments only of their exact
// type. A failure answers the HRESULT and names the offending argument.
#pragma once

#include "platform/com/com.h"

namespace hr::engine {

class DispArgs {
 public:
  DispArgs(const DISPPARAMS* params, UINT* arg_err);

  // DISP_E_NONAMEDARGS for named arguments, DISP_E_BADPARAMCOUNT for another count.
  HRESULT Expect(UINT count) const;

  // By declared position (0 is the first argument).
  HRESULT Int(UINT pos, int32_t& out) const;    // integers, Booleans, reals (rounded), empty
  HRESULT Short(UINT pos, int16_t& out) const;  // as Int, within 16 bits
  HRESULT Text(UINT pos, StringView& out) const;  // VT_BSTR; null and empty are empty text
  HRESULT VariantOut(UINT pos, VARIANT*& out) const;  // VT_VARIANT | VT_BYREF
  HRESULT DoubleOut(UINT pos, double*& out) const;    // VT_R8 | VT_BYREF

 private:
  const VARIANT& At(UINT pos) const;
  HRESULT Fail(UINT pos, HRESULT hr) const;
  HRESULT Integer(UINT pos, int64_t min, int64_t max, int64_t& out) const;

  const DISPPARAMS* params_;
  UINT* arg_err_;
};

}  // namespace hr::engine
