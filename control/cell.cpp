/*
 * Turns typed calls into automation calls on the hosted control. The methods share one path:
 * ControlInterface supplies the interface, TDispArgs collects the arguments in declared order,
 * DispatchMethod sends them under a fixed id, and a helper converts the result. Rows and Cols read
 * properties through the base class instead, so they work without the cell interface.
 */
#include "control/cell.h"

#include "platform/olecontrol/dispatch_call.h"

namespace hr {

// By this point virtual calls reach this class's InitControlData; during the base constructor they
// would not.
TCell::TCell(TComponent* owner) : TOleControl(owner) { CreateOleObject(); }

void TCell::InitControlData(TControlData& data) {
  data.ClassID = CLSID_Cell;
  data.EventIID = DIID_DCellEvents;
  data.EventDispIDs.clear();
  // The bound is inclusive, so the list ends with id 71.
  for (DISPID id = 1; id <= kCellEventCount; ++id) data.EventDispIDs.push_back(id);
  data.Flags = 0;
}

ComPtr<IDispatch> TCell::ControlInterface() {
  IDispatch* automation = DefaultDispatch();
  // Asked for once and then kept. A refusal raises here and leaves intf_ empty, so a later call
  // asks again.
  if (!intf_) OleCheck(automation->QueryInterface(IID_DCell, intf_.PutVoid()));
  return intf_;
}

int32_t TCell::DoOpenFile(const WideString& filename) {
  OleVariant result;
  DispatchMethod(ControlInterface().Get(), cell_dispid::DoOpenFile, TDispArgs().Text(filename),
                 result.get());
  return ResultInt(*result);
}

VARIANT_BOOL TCell::GetUserString(const WideString& filename, int16_t index, OleVariant& value) {
  OleVariant result;
  // The control writes straight into the caller's value; result carries just the success flag.
  DispatchMethod(ControlInterface().Get(), cell_dispid::GetUserString,
                 TDispArgs().Text(filename).Short(index).VariantRef(value), result.get());
  return ResultBool(*result);
}

VARIANT_BOOL TCell::GetUserDouble(const WideString& filename, int16_t index, double& value) {
  OleVariant result;
  DispatchMethod(ControlInterface().Get(), cell_dispid::GetUserDouble,
                 TDispArgs().Text(filename).Short(index).DoubleRef(value), result.get());
  return ResultBool(*result);
}

void TCell::DoSetCellString(int32_t col, int32_t row, const WideString& string_) {
  OleVariant result;
  DispatchMethod(ControlInterface().Get(), cell_dispid::DoSetCellString,
                 TDispArgs().Int(col).Int(row).Text(string_), result.get());
}

WideString TCell::DoGetCellNote(int32_t col, int32_t row) {
  OleVariant result;
  DispatchMethod(ControlInterface().Get(), cell_dispid::DoGetCellNote, TDispArgs().Int(col).Int(row),
                 result.get());
  return TakeResultText(*result);
}

VARIANT_BOOL TCell::DoGetCellData(int32_t col, int32_t row, OleVariant& data) {
  OleVariant result;
  DispatchMethod(ControlInterface().Get(), cell_dispid::DoGetCellData,
                 TDispArgs().Int(col).Int(row).VariantRef(data), result.get());
  return ResultBool(*result);
}

int32_t TCell::Rows() { return GetIntegerProp(cell_dispid::Rows); }

int32_t TCell::Cols() { return GetIntegerProp(cell_dispid::Cols); }

}  // namespace hr
