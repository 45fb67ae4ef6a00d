// Calling an automation member by dispatch id: positional arguments in
// declared order, handed over in COM order, and failures raised as
// EOleException.
#pragma once

#include <array>

#include "platform/com/com.h"

namespace hr {

// The arguments of one call, added in declared order. They borrow what they
// point at: a text argument is the caller's BSTR itself (null for empty
// text), a by-reference argument the caller's own variable, so the callee
// writes straight into it.
class TDispArgs {
 public:
  static constexpr size_t kMaxArgs = 16;

  TDispArgs& Int(int32_t value);                 // VT_I4
  TDispArgs& Short(int16_t value);               // VT_I2
  TDispArgs& Text(const WideString& text);       // VT_BSTR
  TDispArgs& VariantRef(OleVariant& value);      // VT_VARIANT | VT_BYREF
  TDispArgs& DoubleRef(double& value);           // VT_R8 | VT_BYREF

  size_t Count() const { return count_; }
  // The arguments last first, as DISPPARAMS wants them.
  void Reversed(std::array<VARIANT, kMaxArgs>& out) const;

 private:
  VARIANT& Next(VARTYPE vt);

  std::array<VARIANT, kMaxArgs> args_{};
  size_t count_ = 0;
};

// Invokes member id of dispatch with locale 0, no named arguments and the
// given flags. result receives the member's value (cleared first). Raises
// EOleException when Invoke fails.
void DispatchInvoke(IDispatch* dispatch, DISPID id, WORD flags, const TDispArgs& args,
                    VARIANT* result);
// A method call: DISPATCH_METHOD, and for a method without arguments
// DISPATCH_METHOD with DISPATCH_PROPERTYGET.
void DispatchMethod(IDispatch* dispatch, DISPID id, const TDispArgs& args, VARIANT* result);
// A property read (DISPATCH_PROPERTYGET, no arguments).
void DispatchPropertyGet(IDispatch* dispatch, DISPID id, VARIANT* result);

// The error a failed Invoke raises: the control's own description, source
// and help when it filled excep_info (DISP_E_EXCEPTION), else the HRESULT and
// its system message. Frees what excep_info holds.
EOleException DispatchInvokeError(HRESULT hr, EXCEPINFO& excep_info);

// Results taken as their declared types; DISP_E_TYPEMISMATCH (as EOleSysError)
// when the value is not of a compatible type. An empty result reads as 0.
int32_t ResultInt(const VARIANT& result);
VARIANT_BOOL ResultBool(const VARIANT& result);
// Takes the BSTR over without a copy (result is left empty); an empty or null
// result is the empty text.
WideString TakeResultText(VARIANT& result);

}  // namespace hr
