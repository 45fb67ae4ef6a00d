// The sheet as an XLSX workbook, through libxlsxwriter.
#include <xlsxwriter.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "host/sheet_export.h"
#include "platform/failure/failure.h"
#include "platform/fs/fs.h"

namespace hr::host {
namespace {

// A workbook's text holds "_xHHHH_" for a character the XML cannot carry, and
// a reader turns every such run back into that character. A text that holds
// the run itself keeps it by escaping its "_" (as "_x005F_"); control
// characters become runs of their own.
std::string WorkbookText(std::string_view text) {
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '_' && i + 6 < text.size() && text[i + 1] == 'x' && hex(text[i + 2]) && hex(text[i + 3]) &&
        hex(text[i + 4]) && hex(text[i + 5]) && text[i + 6] == '_') {
      out += "_x005F_";
    } else if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
      char run[8];
      std::snprintf(run, sizeof run, "_x%04X_", c);
      out += run;
    } else {
      out += text[i];
    }
  }
  return out;
}

class Workbook {
 public:
  // The library keeps each sheet in a temporary file until the workbook is
  // closed: in the system's temporary folder (TMPDIR), not a fixed one.
  explicit Workbook(const String& path) : temp_dir_(ToUtf8(SystemTempPath())) {
    lxw_workbook_options options{};
    options.tmpdir = temp_dir_.data();
    book_ = workbook_new_opt(ToUtf8(path).c_str(), &options);
    if (!book_) throw Exception(u"cannot create the workbook \"" + path + u"\"");
  }
  ~Workbook() {
    if (book_) workbook_close(book_);
  }
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  lxw_workbook* get() const { return book_; }
  lxw_worksheet* AddSheet(const char* name) {
    lxw_worksheet* sheet = workbook_add_worksheet(book_, name);
    if (!sheet) throw Exception(std::string_view("cannot add a worksheet to the workbook"));
    return sheet;
  }
  void Close() {
    lxw_error error = workbook_close(book_);
    book_ = nullptr;
    Check(error, "cannot write the workbook");
  }

  static void Check(lxw_error error, const std::string& what) {
    if (error != LXW_NO_ERROR) throw Exception(std::string_view(what + ": " + lxw_strerror(error)));
  }

 private:
  std::string temp_dir_;
  lxw_workbook* book_;
};

std::string Where(int32_t row, int32_t col) {
  return "row " + std::to_string(row) + ", column " + std::to_string(col);
}

void WriteCells(lxw_worksheet* sheet, lxw_format* label, const Sheet& source) {
  for (int32_t row = 0; row < source.rows; ++row) {
    for (int32_t col = 0; col < source.cols; ++col) {
      const SheetCell& cell = source.At(row, col);
      auto r = static_cast<lxw_row_t>(row);
      auto c = static_cast<lxw_col_t>(col);
      lxw_format* format = col == 0 ? label : nullptr;
      if (cell.kind == SheetCell::Kind::Number)
        Workbook::Check(worksheet_write_number(sheet, r, c, cell.number, format), "cell at " + Where(row, col));
      else if (cell.kind == SheetCell::Kind::Text && !cell.text.empty())
        Workbook::Check(worksheet_write_string(sheet, r, c, WorkbookText(cell.text).c_str(), format),
                        "cell at " + Where(row, col));
      if (!cell.note.empty())
        Workbook::Check(worksheet_write_comment(sheet, r, c, WorkbookText(cell.note).c_str()),
                        "note at " + Where(row, col));
    }
  }
}

void WriteUserValues(lxw_worksheet* sheet, lxw_format* heading, const Sheet& source) {
  const char* titles[] = {"kind", "index", "value"};
  for (lxw_col_t c = 0; c < 3; ++c) Workbook::Check(worksheet_write_string(sheet, 0, c, titles[c], heading), "user values");
  lxw_row_t row = 1;
  for (const UserValue& v : source.user_strings) {
    Workbook::Check(worksheet_write_string(sheet, row, 0, "string", nullptr), "user values");
    Workbook::Check(worksheet_write_number(sheet, row, 1, v.index, nullptr), "user values");
    if (!v.text.empty())
      Workbook::Check(worksheet_write_string(sheet, row, 2, WorkbookText(v.text).c_str(), nullptr),
                      "user string " + std::to_string(v.index));
    ++row;
  }
  for (const UserValue& v : source.user_doubles) {
    Workbook::Check(worksheet_write_string(sheet, row, 0, "number", nullptr), "user values");
    Workbook::Check(worksheet_write_number(sheet, row, 1, v.index, nullptr), "user values");
    Workbook::Check(worksheet_write_number(sheet, row, 2, static_cast<double>(v.number), nullptr), "user values");
    ++row;
  }
}

}  // namespace

void WriteSheetXlsx(const Sheet& sheet, const String& path) {
  Workbook book(path);
  lxw_format* label = workbook_add_format(book.get());
  format_set_bold(label);
  format_set_bg_color(label, 0xEEF2F7);
  lxw_worksheet* report = book.AddSheet("Report");
  lxw_worksheet* users = book.AddSheet("User values");
  std::string title = WorkbookText(sheet.name);
  lxw_doc_properties properties{};
  properties.title = title.data();
  Workbook::Check(workbook_set_properties(book.get(), &properties), "workbook properties");
  Workbook::Check(worksheet_set_column(report, 0, 0, 18, nullptr), "column widths");
  WriteCells(report, label, sheet);
  WriteUserValues(users, label, sheet);
  book.Close();
}

}  // namespace hr::host
