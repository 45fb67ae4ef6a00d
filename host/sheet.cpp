#include "host/sheet.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <variant>

#include "control/cell.h"
#include "platform/com/apartment.h"
#include "platform/com/variant_convert.h"
#include "platform/failure/failure.h"

namespace hr::host {
namespace {

[[noreturn]] void Fail(const std::string& message) { throw Exception(std::string_view(message)); }

SheetCell::Kind KindOf(const OleVariant& data) {
  Variant value = VariantToHr(*data);
  if (std::holds_alternative<VarEmpty>(value) || std::holds_alternative<VarNull>(value))
    return SheetCell::Kind::Empty;
  if (std::holds_alternative<double>(value) || std::holds_alternative<int32_t>(value) ||
      std::holds_alternative<int64_t>(value))
    return SheetCell::Kind::Number;
  return SheetCell::Kind::Text;
}

// A number cell as the module reads it; one whose text is no finite number
// (INF, NAN) stays text.
void ReadNumber(const std::string& text, SheetCell& cell) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc() && end == text.data() + text.size() && std::isfinite(value)) {
    cell.kind = SheetCell::Kind::Number;
    cell.number = value;
  } else {
    cell.kind = SheetCell::Kind::Text;
  }
}

void ReadUserValues(TCell& control, ReportModule& module, Sheet& sheet) {
  for (int32_t i = std::numeric_limits<int16_t>::min(); i <= std::numeric_limits<int16_t>::max(); ++i) {
    OleVariant text;
    if (control.GetUserString(WideString(), static_cast<int16_t>(i), text))
      sheet.user_strings.push_back({i, module.UserString(i), 0});
    double number = 0;
    if (control.GetUserDouble(WideString(), static_cast<int16_t>(i), number))
      sheet.user_doubles.push_back({i, {}, module.UserDouble(i)});
  }
}

}  // namespace

Sheet ReadSheet(ReportModule& module, const String& template_path, const std::string& report_name) {
  ComApartment apartment;  // the control needs one
  TCell control;
  if (control.DoOpenFile(WideString(template_path)) == 0)
    Fail("the control cannot open the template " + ToUtf8(template_path));
  Sheet sheet;
  sheet.name = report_name;
  int32_t rows = control.Rows(), cols = control.Cols();
  if (rows < 0 || cols < 0) Fail("the template gives a negative size");
  if (cols >= kMaxExportCols || (int64_t{rows} + 1) * (int64_t{cols} + 1) > kMaxExportCells)
    Fail("the sheet of " + std::to_string(rows) + " rows and " + std::to_string(cols) +
         " columns is larger than an export takes (" + std::to_string(kMaxExportCells) + " cells, " +
         std::to_string(kMaxExportCols - 1) + " columns)");
  sheet.cols = cols + 1;
  // The module labels rows 0 to Rows; the last is beyond the sheet and kept
  // only when its label says something.
  sheet.rows = rows + (module.CellString(0, rows + 1).empty() ? 0 : 1);
  sheet.cells.resize(static_cast<size_t>(sheet.rows) * sheet.cols);
  for (int32_t row = 0; row < sheet.rows; ++row) {
    for (int32_t col = 0; col < sheet.cols; ++col) {
      SheetCell& cell = sheet.cells[static_cast<size_t>(row) * sheet.cols + col];
      // The exports count from 1, so (col, row + 1) is the control's (col - 1, row).
      cell.note = module.CellNote(col, row + 1);
      OleVariant data;
      SheetCell::Kind kind = SheetCell::Kind::Text;  // the labels, as the module wrote them
      if (col > 0) {
        control.DoGetCellData(col - 1, row, data);
        kind = KindOf(data);
      }
      if (kind == SheetCell::Kind::Empty) continue;
      cell.text = module.CellString(col, row + 1);
      if (kind == SheetCell::Kind::Number) ReadNumber(cell.text, cell);
      else cell.kind = SheetCell::Kind::Text;
    }
  }
  ReadUserValues(control, module, sheet);
  return sheet;
}

}  // namespace hr::host
