/*
 * Answers automation calls over one open CellDocument. Invoke readies the result slot and passes
 * the call to Call, which picks the member by dispatch id, has DispArgs check and convert the
 * arguments, and only then reads or changes doc_. Small helpers pack the answers into VARIANTs.
 * They may throw when a string cannot be made, and Invoke turns any std::exception into
 * DISP_E_EXCEPTION with a description. A wrong member or argument comes back as a plain HRESULT
 * instead.
 */
#include "engine/cell_engine.h"

#include <atomic>
#include <new>
#include <optional>

#include "engine/dispatch_args.h"
#include "platform/fs/fs.h"

namespace hr::engine {

namespace {

// Atomic, so engines created and released on different threads still leave a right total.
std::atomic<long> live_objects{0};

constexpr DWORD kMiscStatus = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE |
                              OLEMISC_INSIDEOUT | OLEMISC_RECOMPOSEONRESIZE;

constexpr DISPID kCols = 1;
constexpr DISPID kRows = 21;
constexpr DISPID kDoGetCellData = 122;
constexpr DISPID kDoSetCellString = 144;
constexpr DISPID kDoOpenFile = 186;
constexpr DISPID kGetUserDouble = 220;
constexpr DISPID kGetUserString = 221;
constexpr DISPID kDoGetCellNote = 238;

// An IDispatch caller may pass a null result when it does not want the value, so that is no error.
void SetInt(VARIANT* result, int32_t value) {
  if (!result) return;
  result->vt = VT_I4;
  result->lVal = value;
}

void SetBool(VARIANT* result, bool value) {
  if (!result) return;
  result->vt = VT_BOOL;
  result->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

// Text into a VARIANT; a BSTR that cannot be made raises bad_alloc.
void SetText(VARIANT* target, StringView text) {
  // Automation reads a null BSTR as empty text, so null means a failed allocation only when the
  // text was not empty. The old contents of target are not freed: callers clear or initialise it
  // first.
  BSTR bstr = text.empty() ? nullptr : SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (!text.empty() && !bstr) throw std::bad_alloc();
  target->vt = VT_BSTR;
  target->bstrVal = bstr;
}

void SetCell(VARIANT* target, const CellValue& value) {
  switch (value.kind) {
    case CellValue::Kind::Text:
      SetText(target, value.text);
      break;
    case CellValue::Kind::Number:
      target->vt = VT_R8;
      target->dblVal = value.number;
      break;
    case CellValue::Kind::Null:
      // A stored null is VT_NULL, which keeps it apart from the VT_EMPTY of a cell never written.
      target->vt = VT_NULL;
      break;
  }
}

// An undefined user value leaves the caller's variable as it was.
bool ReadUserString(const CellDocument& doc, int16_t index, VARIANT& value) {
  auto it = doc.user_strings.find(index);
  if (it == doc.user_strings.end()) return false;
  // Cleared only once the value is found. Clearing also leaves VT_EMPTY, so the caller's variable
  // stays valid if SetText throws.
  VariantClear(&value);
  SetText(&value, it->second);
  return true;
}

bool ReadUserDouble(const CellDocument& doc, int16_t index, double& value) {
  auto it = doc.user_doubles.find(index);
  if (it == doc.user_doubles.end()) return false;
  value = it->second;
  return true;
}

void Describe(EXCEPINFO* info, HRESULT scode, const char16_t* description) {
  if (!info) return;
  *info = EXCEPINFO{};
  // The caller of Invoke owns these strings and frees them. SysAllocString reports failure as null
  // and does not throw, so this can run inside a catch block.
  info->bstrSource = SysAllocString(u"hrcellengine");
  info->bstrDescription = SysAllocString(description);
  info->scode = scode;
}

// The platform's own path form: a narrow path would go through the ANSI code
// page on Windows and lose every name outside it.
std::filesystem::path PathOf(StringView name) { return NativePath(String(name)); }

}  // namespace

CellEngine::CellEngine() : ControlObject(kCellClass, kCellEvents, kMiscStatus) { ++live_objects; }

CellEngine::~CellEngine() { --live_objects; }

long CellEngine::LiveObjects() { return live_objects; }

void* CellEngine::QueryOther(REFIID riid) {
  // The pointer leaves as void* and is used as an IDispatch*, so it has to be the address of that
  // base, not of the whole object.
  return riid == kCellAutomation ? static_cast<IDispatch*>(this) : nullptr;
}

HRESULT CellEngine::OnInitNew() {
  doc_.Clear();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CellEngine::Invoke(DISPID member, REFIID, LCID, WORD flags,
                                             DISPPARAMS* params, VARIANT* result,
                                             EXCEPINFO* excep_info, UINT* arg_err) {
  // Done before anything can fail: the handlers below clear result, and VariantClear needs a valid
  // VARIANT.
  if (result) VariantInit(result);
  // Nothing may unwind into the caller.
  try {
    return Call(member, flags, params, result, arg_err);
  } catch (const std::bad_alloc&) {
    if (result) VariantClear(result);
    Describe(excep_info, E_OUTOFMEMORY, u"Not enough memory for the document.");
  } catch (const std::exception&) {
    if (result) VariantClear(result);
    Describe(excep_info, E_FAIL, u"The engine failed to carry out the call.");
  }
  return DISP_E_EXCEPTION;
}

HRESULT CellEngine::Call(DISPID member, WORD flags, const DISPPARAMS* params, VARIANT* result,
                         UINT* arg_err) {
  DispArgs args(params, arg_err);
  HRESULT hr = S_OK;
  if (member == kCols || member == kRows) {
    // Flags are tested by bit, not for equality, since a late-bound caller may set DISPATCH_METHOD
    // and DISPATCH_PROPERTYGET together.
    if ((flags & DISPATCH_PROPERTYGET) == 0) return DISP_E_MEMBERNOTFOUND;
    if (FAILED(hr = args.Expect(0))) return hr;
    SetInt(result, member == kRows ? doc_.rows : doc_.cols);
    return S_OK;
  }
  if ((flags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
  int32_t col = 0, row = 0;
  int16_t index = 0;
  StringView text;
  VARIANT* value = nullptr;
  double* number = nullptr;
  switch (member) {
    case kDoOpenFile: {
      if (FAILED(hr = args.Expect(1)) || FAILED(hr = args.Text(0, text))) return hr;
      // A file that does not load answers 0 in a call that itself succeeds.
      SetInt(result, LoadCellDocument(PathOf(text), doc_) ? 1 : 0);
      return S_OK;
    }
    case kGetUserString:
    case kGetUserDouble: {
      // Expect comes first because the readers index the argument array without a check of their
      // own. The chain stops at the first failure, with its code in hr.
      if (FAILED(hr = args.Expect(3)) || FAILED(hr = args.Text(0, text)) ||
          FAILED(hr = args.Short(1, index)))
        return hr;
      // Just one of value and number is set here; the choice of reader below rests on which.
      hr = member == kGetUserString ? args.VariantOut(2, value) : args.DoubleOut(2, number);
      if (FAILED(hr)) return hr;
      // A named file is read for this call only; the open document stays.
      CellDocument other;
      const CellDocument* source = &doc_;
      if (!text.empty()) {
        if (!LoadCellDocument(PathOf(text), other)) {
          SetBool(result, false);
          return S_OK;
        }
        source = &other;
      }
      SetBool(result, value ? ReadUserString(*source, index, *value)
                            : ReadUserDouble(*source, index, *number));
      return S_OK;
    }
    case kDoSetCellString: {
      if (FAILED(hr = args.Expect(3)) || FAILED(hr = args.Int(0, col)) || FAILED(hr = args.Int(1, row)) ||
          FAILED(hr = args.Text(2, text)))
        return hr;
      // text is a view of the caller's argument; Set copies it, so the document does not depend on
      // the caller's string.
      doc_.cells.Set({col, row}, CellValue{CellValue::Kind::Text, text, 0});
      return S_OK;
    }
    case kDoGetCellNote: {
      if (FAILED(hr = args.Expect(2)) || FAILED(hr = args.Int(0, col)) || FAILED(hr = args.Int(1, row)))
        return hr;
      auto it = doc_.notes.find({col, row});
      if (result) SetText(result, it == doc_.notes.end() ? StringView() : StringView(it->second));
      return S_OK;
    }
    case kDoGetCellData: {
      if (FAILED(hr = args.Expect(3)) || FAILED(hr = args.Int(0, col)) || FAILED(hr = args.Int(1, row)) ||
          FAILED(hr = args.VariantOut(2, value)))
        return hr;
      // The cell's text may be a view into doc_, so nothing may change the document before SetCell
      // has copied it.
      std::optional<CellValue> cell = doc_.cells.Find({col, row});
      VariantClear(value);  // a cell never written reads as empty
      if (cell) SetCell(value, *cell);
      // A stored null answers true with VT_NULL; a cell never written answers false with VT_EMPTY.
      SetBool(result, cell.has_value());
      return S_OK;
    }
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

}  // namespace hr::engine
