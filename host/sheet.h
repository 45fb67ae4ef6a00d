// The whole filled sheet of a loaded report, as the host hands it on (export).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/report_module.h"
#include "platform/text/text.h"

namespace hr::host {

struct SheetCell {
  enum class Kind { Empty, Text, Number };  // a null cell is empty
  Kind kind = Kind::Empty;
  std::string text;   // as the module reads it, numbers too
  double number = 0;  // Number: text's value
  std::string note;
};

struct UserValue {
  int32_t index = 0;  // the control's 16-bit index, -32768 to 32767
  std::string text;   // strings
  int64_t number = 0;  // numbers, rounded as the module reads them
};

// Rows of columns; column 0 is the side-label column (the control's column
// -1, where the module writes the header labels), column c the control's
// column c - 1.
struct Sheet {
  std::string name;  // the report's
  int32_t rows = 0, cols = 0;  // cols counts the side-label column
  std::vector<SheetCell> cells;  // row by row
  std::vector<UserValue> user_strings, user_doubles;

  const SheetCell& At(int32_t row, int32_t col) const { return cells[static_cast<size_t>(row) * cols + col]; }
};

// The most cells an export takes: a larger sheet is refused, not cut.
inline constexpr int64_t kMaxExportCells = 4'000'000;
inline constexpr int32_t kMaxExportCols = 16'384;

// Reads the sheet the module holds after SetRptID. The extent and what exists
// (Rows and Cols, the type of each cell, which user values are defined) come
// from the template file the module wrote, opened in a control of the same
// class; every value comes through the module's exports, so the header labels
// read as the module filled them. The rows are the control's 0 to Rows - 1,
// and row Rows too when the module wrote a label there. Raises hr::Exception.
Sheet ReadSheet(ReportModule& module, const String& template_path, const std::string& report_name);

}  // namespace hr::host
