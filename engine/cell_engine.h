// The stand-in spreadsheet engine: an in-process OLE control whose automation
// interface answers the members the report module uses, over one CellDocument.
//
// Members (dispatch ids): Cols 1 and Rows 21 (property reads), DoGetCellData
// 122, DoSetCellString 144, DoOpenFile 186, GetUserDouble 220, GetUserString
// 221, DoGetCellNote 238. Any other id is DISP_E_MEMBERNOTFOUND; a wrong
// argument count or type fails as an automation object fails
// (DISP_E_BADPARAMCOUNT, DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW with the
// argument's index); an internal failure is DISP_E_EXCEPTION with its
// description.
#pragma once

#include "engine/cell_document.h"
#include "platform/com/control_object.h"

namespace hr::engine {

inline constexpr CLSID kCellClass{0xDD44C0EA, 0xB2CF, 0x11D1, {0x8D, 0xD3, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr IID kCellAutomation{0xDD44C0E8, 0xB2CF, 0x11D1, {0x8D, 0xD3, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr IID kCellEvents{0xDD44C0E9, 0xB2CF, 0x11D1, {0x8D, 0xD3, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

class CellEngine final : public ControlObject {
 public:
  CellEngine();
  ~CellEngine() override;

  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID riid, LCID lcid, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep_info,
                                   UINT* arg_err) override;

  // Engine objects alive in this library (for DllCanUnloadNow).
  static long LiveObjects();

 protected:
  void* QueryOther(REFIID riid) override;
  HRESULT OnInitNew() override;

 private:
  HRESULT Call(DISPID member, WORD flags, const DISPPARAMS* params, VARIANT* result, UINT* arg_err);

  CellDocument doc_;
};

}  // namespace hr::engine
