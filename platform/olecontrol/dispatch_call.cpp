/*
 * Turns a call by dispatch id into IDispatch::Invoke and its outcome into a C++ value or
 * exception. TDispArgs collects borrowed arguments in declared order, DispatchInvoke reverses them
 * into DISPPARAMS, and a failed HRESULT goes through DispatchInvokeError with the EXCEPINFO. The
 * Result functions then read the returned VARIANT as a declared type, refusing types they do not
 * know. Since arguments are borrowed, what they point at must live until the call returns.
 */
#include "platform/olecontrol/dispatch_call.h"

#include <limits>

namespace hr {

VARIANT& TDispArgs::Next(VARTYPE vt) {
  if (count_ == kMaxArgs) throw EOleSysError(DISP_E_BADPARAMCOUNT);
  VARIANT& arg = args_[count_++];
  VariantInit(&arg);
  arg.vt = vt;
  return arg;
}

TDispArgs& TDispArgs::Int(int32_t value) {
  Next(VT_I4).lVal = value;
  return *this;
}

TDispArgs& TDispArgs::Short(int16_t value) {
  Next(VT_I2).iVal = value;
  return *this;
}

TDispArgs& TDispArgs::Text(const WideString& text) {
  // No copy is made and nothing here clears the VARIANT, so freeing the BSTR stays with its owner.
  Next(VT_BSTR).bstrVal = text.c_bstr();
  return *this;
}

TDispArgs& TDispArgs::VariantRef(OleVariant& value) {
  Next(VT_VARIANT | VT_BYREF).pvarVal = value.get();
  return *this;
}

TDispArgs& TDispArgs::DoubleRef(double& value) {
  Next(VT_R8 | VT_BYREF).pdblVal = &value;
  return *this;
}

void TDispArgs::Reversed(std::array<VARIANT, kMaxArgs>& out) const {
  // Three arguments a, b, c land as c, b, a; entries from count_ on are left untouched.
  for (size_t i = 0; i < count_; ++i) out[count_ - 1 - i] = args_[i];
}

EOleException DispatchInvokeError(HRESULT hr, EXCEPINFO& info) {
  String message, source, help_file;
  HRESULT code = hr;
  int32_t help_context = 0;
  if (hr == DISP_E_EXCEPTION) {
    // The callee may postpone its texts; they must be filled in before any field is read.
    if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
    // A zero scode leaves DISP_E_EXCEPTION as the code.
    if (info.scode != 0) code = info.scode;
    message = String(BStrView(info.bstrDescription));
    source = String(BStrView(info.bstrSource));
    help_file = String(BStrView(info.bstrHelpFile));
    help_context = static_cast<int32_t>(info.dwHelpContext);
  }
  if (message.empty()) message = HResultMessage(code);
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  info = EXCEPINFO{};
  return EOleException(std::move(message), code, std::move(source), std::move(help_file), help_context);
}

void DispatchInvoke(IDispatch* dispatch, DISPID id, WORD flags, const TDispArgs& args,
                    VARIANT* result) {
  if (!dispatch) throw EOleSysError(E_POINTER);
  std::array<VARIANT, TDispArgs::kMaxArgs> reversed;
  args.Reversed(reversed);
  DISPPARAMS params{args.Count() ? reversed.data() : nullptr, nullptr,
                    static_cast<UINT>(args.Count()), 0};
  // VariantClear reads the old type, so result must come in as an initialised VARIANT.
  if (result) OleCheck(VariantClear(result));
  EXCEPINFO info{};
  UINT arg_err = 0;
  HRESULT hr = dispatch->Invoke(id, IID_NULL, LOCALE_NEUTRAL, flags, &params, result, &info, &arg_err);
  if (FAILED(hr)) throw DispatchInvokeError(hr, info);
}

void DispatchMethod(IDispatch* dispatch, DISPID id, const TDispArgs& args, VARIANT* result) {
  WORD flags = args.Count() == 0 ? DISPATCH_METHOD | DISPATCH_PROPERTYGET : DISPATCH_METHOD;
  DispatchInvoke(dispatch, id, flags, args, result);
}

void DispatchPropertyGet(IDispatch* dispatch, DISPID id, VARIANT* result) {
  DispatchInvoke(dispatch, id, DISPATCH_PROPERTYGET, TDispArgs(), result);
}

namespace {

int64_t IntegerOf(const VARIANT& v) {
  switch (v.vt) {
    case VT_EMPTY: return 0;
    case VT_I1: return v.cVal;
    case VT_UI1: return v.bVal;
    case VT_I2: return v.iVal;
    case VT_UI2: return v.uiVal;
    case VT_I4: return v.lVal;
    case VT_INT: return v.intVal;
    case VT_UI4: return v.ulVal;
    case VT_UINT: return v.uintVal;
    case VT_I8: return v.llVal;
    // VARIANT_TRUE is -1, so ResultInt gives -1 for true, not 1.
    case VT_BOOL: return v.boolVal;
    default: throw EOleSysError(DISP_E_TYPEMISMATCH);
  }
}

template <class T>
T Narrow(int64_t value) {
  // A VT_UI4 of 3000000000 exceeds 2147483647 and raises DISP_E_OVERFLOW instead of turning
  // negative.
  if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max())
    throw EOleSysError(DISP_E_OVERFLOW);
  return static_cast<T>(value);
}

}  // namespace

int32_t ResultInt(const VARIANT& result) { return Narrow<int32_t>(IntegerOf(result)); }

VARIANT_BOOL ResultBool(const VARIANT& result) {
  if (result.vt == VT_BOOL) return result.boolVal;  // handed back as the control gave it
  return IntegerOf(result) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
}

WideString TakeResultText(VARIANT& result) {
  if (result.vt == VT_EMPTY) return WideString();
  if (result.vt != VT_BSTR) throw EOleSysError(DISP_E_TYPEMISMATCH);
  WideString text = WideString::Attach(result.bstrVal);
  // text now owns the BSTR; VariantInit forgets the pointer without freeing it, where VariantClear
  // would free it under text.
  VariantInit(&result);
  return text;
}

}  // namespace hr
