// The opened template: replacing the control, opening a template in it with
// its header rows filled, and the reads the exported functions make.
#pragma once

#include <cstdint>

#include "platform/text/text.h"

namespace hr {

class TCell;

// Frees the control in ReportCell, if any, then makes a new one (no owner).
// When making it fails, ReportCell stays empty and the failure passes on.
void ResetReportCell();
// Opens the file in ReportCell (its status is not examined), then fills the
// header rows.
void OpenTemplate(const String& path);
// Writes the field list of user string 6 ("<B>a;b;c;</B>") into column -1,
// rows 0 to Rows: one item per row, empty text once the items run out; an
// item without its ";" is never written.
void FillHeaderRow(TCell& cell);

// The reads behind the exports. Column and row count from 1; the index
// reaches the control as a 16-bit signed value. They raise when no control
// exists (SetRptID never ran) and pass on every failure of the control.
String CellNote(int32_t col, int32_t row);
// The cell's content as text; a null cell raises EConvertError.
String CellString(int32_t col, int32_t row);
String UserString(uint16_t index);
// The user number rounded to the nearest integer, ties to even; 0 when the
// control supplies none. A number beyond 64 bits (or not a number) raises.
int64_t UserDouble(uint16_t index);

}  // namespace hr
