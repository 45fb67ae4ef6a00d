// TCell: the wrapper of the spreadsheet control, a document engine without a
// window. It hosts one instance of the control (class CLSID_Cell) and turns
// the automation methods the system uses into typed calls by fixed dispatch
// id, locale 0 and positional arguments.
//
// Construct it with no owner (COM must be initialised on the thread); freeing
// it releases the control. Column and row numbers go to the control exactly
// as given. A failed call raises EOleException and leaves the instance usable;
// status and success results are handed back unchanged.
#pragma once

#include "platform/com/com.h"
#include "platform/olecontrol/ole_control.h"

namespace hr {

// The control's identifiers.
inline constexpr CLSID CLSID_Cell{0xDD44C0EA, 0xB2CF, 0x11D1, {0x8D, 0xD3, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// Its default automation interface (dispatch only).
inline constexpr IID IID_DCell{0xDD44C0E8, 0xB2CF, 0x11D1, {0x8D, 0xD3, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// Its outgoing event interface, events with dispatch ids 1 to 71.
inline constexpr IID DIID_DCellEvents{0xDD44C0E9, 0xB2CF, 0x11D1, {0x8D, 0xD3, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr int kCellEventCount = 71;

// Dispatch ids of the members the system uses.
namespace cell_dispid {
inline constexpr DISPID Cols = 1;
inline constexpr DISPID Rows = 21;
inline constexpr DISPID DoGetCellData = 122;
inline constexpr DISPID DoSetCellString = 144;
inline constexpr DISPID DoOpenFile = 186;
inline constexpr DISPID GetUserDouble = 220;
inline constexpr DISPID GetUserString = 221;
inline constexpr DISPID DoGetCellNote = 238;
}  // namespace cell_dispid

class TCell : public TOleControl {
 public:
  explicit TCell(TComponent* owner = nullptr);

  // The control's _DCell interface, running the control first; a new reference.
  ComPtr<IDispatch> ControlInterface();

  // Loads the document file; the status is the control's.
  int32_t DoOpenFile(const WideString& filename);
  // The user-defined string index of the document (empty filename: the open
  // one) into value; a value the control does not write keeps what it held.
  VARIANT_BOOL GetUserString(const WideString& filename, int16_t index, OleVariant& value);
  // As GetUserString, for the user-defined number.
  VARIANT_BOOL GetUserDouble(const WideString& filename, int16_t index, double& value);
  void DoSetCellString(int32_t col, int32_t row, const WideString& string_);
  // The cell's note; a null result is the empty text.
  WideString DoGetCellNote(int32_t col, int32_t row);
  // The cell's content into data.
  VARIANT_BOOL DoGetCellData(int32_t col, int32_t row, OleVariant& data);

  int32_t Rows();
  int32_t Cols();

 protected:
  void InitControlData(TControlData& data) override;

 private:
  ComPtr<IDispatch> intf_;
};

}  // namespace hr
