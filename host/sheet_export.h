// The filled sheet as a file a person opens: XLSX, one HTML page, or CSV.
#pragma once

#include <string>

#include "host/options.h"
#include "host/sheet.h"
#include "platform/text/text.h"

namespace hr::host {

// Writes the sheet to path: to a new file beside it, moved into place once
// whole, so a failed export leaves no file behind. An existing file at path is
// replaced only with replace; otherwise it stays and the export fails.
// Raises hr::Exception (EFileError for the file itself).
void ExportSheet(const Sheet& sheet, const String& path, ExportFormat format, bool replace);

// The formats. Every text stays text: no formula in XLSX or CSV, no markup in
// HTML.
//
// RFC 4180 rows ending in CRLF, the side labels first; notes and user values
// are not part of it. Text cells go through CsvTextField.
std::string SheetCsv(const Sheet& sheet);
// A self-contained page (no script, nothing loaded from elsewhere): the sheet
// as a table with the side labels as row headers, notes as tooltips on marked
// cells, the user values in a table below.
std::string SheetHtml(const Sheet& sheet);
// The workbook written to path (a fresh file): the sheet on "Report", the side
// labels as column A, numbers as numbers, notes as comments; the user values
// on "User values". Raises when the build has no XLSX writer.
void WriteSheetXlsx(const Sheet& sheet, const String& path);

}  // namespace hr::host
