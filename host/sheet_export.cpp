#include "host/sheet_export.h"

#include "host/csv.h"
#include "platform/failure/failure.h"
#include "platform/fs/fs.h"

namespace hr::host {

std::string SheetCsv(const Sheet& sheet) {
  std::string out;
  for (int32_t row = 0; row < sheet.rows; ++row) {
    for (int32_t col = 0; col < sheet.cols; ++col) {
      const SheetCell& cell = sheet.At(row, col);
      if (col) out += ',';
      if (cell.kind == SheetCell::Kind::Text) out += CsvTextField(cell.text);
      else if (cell.kind == SheetCell::Kind::Number) out += CsvField(cell.text);
    }
    out += "\r\n";
  }
  return out;
}

void ExportSheet(const Sheet& sheet, const String& path, ExportFormat format, bool replace) {
  Existing existing = replace ? Existing::Replace : Existing::Keep;
  // Said early and plainly; the move into place checks again.
  if (!replace && FileExists(path))
    throw Exception(u"\"" + path + u"\" exists; give --force to replace it");
  switch (format) {
    case ExportFormat::Csv:
      WriteFileAtomic(path, SheetCsv(sheet), existing);
      return;
    case ExportFormat::Html:
      WriteFileAtomic(path, SheetHtml(sheet), existing);
      return;
    case ExportFormat::Xlsx: {
      String temp = TempPathBeside(path);
      try {
        // Made here first, so the workbook the library then writes over it
        // is private like every other file this program writes.
        WriteFileBytes(temp, {});
        WriteSheetXlsx(sheet, temp);
        MoveFileInto(temp, path, existing);
      } catch (...) {
        RemoveFile(temp);
        throw;
      }
      return;
    }
  }
}

}  // namespace hr::host
