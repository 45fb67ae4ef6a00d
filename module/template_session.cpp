#include "module/template_session.h"

#include <cfenv>
#include <cmath>

#include "control/cell.h"
#include "module/module_state.h"
#include "platform/failure/failure.h"

namespace hr {

namespace {

TCell& OpenedCell() {
  // Reads before the first SetRptID are a host error; fail instead of crashing.
  if (!ReportCell) throw Exception(String(u"No report template is open: SetRptID has not run."));
  return *ReportCell;
}

// Host numbers count from 1, the control's from 0; like the platform's
// integer arithmetic this wraps instead of trapping.
int32_t FromOne(int32_t n) { return static_cast<int32_t>(static_cast<uint32_t>(n) - 1u); }

int16_t ControlIndex(uint16_t index) { return static_cast<int16_t>(index); }

String ToText(const OleVariant& value) { return VarToStr(VariantToHr(*value)); }

// 1-based position of what in text, 0 when absent (the platform's Pos).
size_t Pos(StringView what, StringView text) {
  size_t at = text.find(what);
  return at == StringView::npos ? 0 : at + 1;
}

int64_t RoundHalfEven(double value) {
  // Whatever rounding mode the host left the FPU in, ties go to the even neighbour.
  int saved = std::fegetround();
  std::fesetround(FE_TONEAREST);
  double rounded = std::nearbyint(value);
  std::fesetround(saved);
  // 2^63 is the first value past int64_t; NaN fails both tests.
  if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0))
    throw Exception(String(u"Invalid floating point operation"));
  return static_cast<int64_t>(rounded);
}

}  // namespace

void ResetReportCell() {
  TCell* previous = ReportCell;
  ReportCell = nullptr;
  delete previous;
  ReportCell = new TCell(nullptr);
}

void OpenTemplate(const String& path) {
  TCell& cell = OpenedCell();
  cell.DoOpenFile(path);
  FillHeaderRow(cell);
}

void FillHeaderRow(TCell& cell) {
  OleVariant value;
  cell.GetUserString(WideString(), 6, value);
  String s = ToText(value);
  // The list is the text between "<B>" and "</B>", the positions taken as the
  // platform takes them: a is just past "<B>" (3 when it is absent).
  size_t a = Pos(u"<B>", s) + 3;
  size_t b = Pos(u"</B>", s);
  StringView list;
  if (b > a) list = StringView(s).substr(std::min(a - 1, s.size()), b - a);

  int32_t n = cell.Rows();
  if (n < 0) return;
  for (int64_t i = 0; i <= n; ++i) {
    size_t p = list.find(u';');
    StringView item;
    if (p != StringView::npos) {
      item = list.substr(0, p);
      list.remove_prefix(p + 1);
    }
    cell.DoSetCellString(-1, static_cast<int32_t>(i), WideString(item));
  }
}

String CellNote(int32_t col, int32_t row) {
  return OpenedCell().DoGetCellNote(FromOne(col), FromOne(row)).ToString();
}

String CellString(int32_t col, int32_t row) {
  OleVariant data;
  OpenedCell().DoGetCellData(FromOne(col), FromOne(row), data);
  return ToText(data);
}

String UserString(uint16_t index) {
  OleVariant value;
  OpenedCell().GetUserString(WideString(), ControlIndex(index), value);
  return ToText(value);
}

int64_t UserDouble(uint16_t index) {
  double value = 0;
  OpenedCell().GetUserDouble(WideString(), ControlIndex(index), value);
  return RoundHalfEven(value);
}

}  // namespace hr
