// The sheet as one HTML page.
#include <string>
#include <string_view>

#include "host/sheet_export.h"

namespace hr::host {
namespace {

// Nothing loads from anywhere, whatever the page held: the policy allows its
// own style element and nothing else.
constexpr char kHead[] = R"(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8"/>
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'"/>
<style>
body { font-family: sans-serif; margin: 1.5em; color: #222; }
table { border-collapse: collapse; margin-bottom: 1.5em; }
th, td { border: 1px solid #bbb; padding: 0.2em 0.6em; height: 1.3em; white-space: pre-wrap; vertical-align: top; }
thead th { background: #dde4ee; font-weight: normal; color: #555; }
th.label { background: #eef2f7; text-align: left; }
td.number { text-align: right; white-space: nowrap; }
.note { background-image: linear-gradient(225deg, #c33 0.45em, transparent 0.45em); background-repeat: no-repeat; cursor: help; }
</style>
)";

// Text as HTML shows it: markup characters as references, and control
// characters (which a page cannot hold) as their visible symbols, U+2400 on.
void AppendText(std::string& out, std::string_view text) {
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '\t':
      case '\n': out += ch; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          unsigned symbol = c == 0x7F ? 0x2421 : 0x2400 + c;
          out += static_cast<char>(0xE0 | (symbol >> 12));
          out += static_cast<char>(0x80 | ((symbol >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (symbol & 0x3F));
        } else {
          out += ch;
        }
    }
  }
}

std::string Escaped(std::string_view text) {
  std::string out;
  AppendText(out, text);
  return out;
}

void AppendCell(std::string& out, const SheetCell& cell, bool label) {
  std::string classes = label ? "label" : cell.kind == SheetCell::Kind::Number ? "number" : "";
  if (!cell.note.empty()) classes += classes.empty() ? "note" : " note";
  out += label ? "<th scope=\"row\"" : "<td";
  if (!classes.empty()) out += " class=\"" + classes + "\"";
  if (!cell.note.empty()) out += " title=\"" + Escaped(cell.note) + "\"";
  out += ">";
  AppendText(out, cell.text);
  out += label ? "</th>" : "</td>";
}

void AppendUserValues(std::string& out, const Sheet& sheet) {
  out += "<h2>User values</h2>\n<table class=\"user\">\n<thead><tr><th>kind</th><th>index</th><th>value</th></tr></thead>\n<tbody>\n";
  for (const UserValue& v : sheet.user_strings)
    out += "<tr><td>string</td><td class=\"number\">" + std::to_string(v.index) + "</td><td>" + Escaped(v.text) +
           "</td></tr>\n";
  for (const UserValue& v : sheet.user_doubles)
    out += "<tr><td>number</td><td class=\"number\">" + std::to_string(v.index) + "</td><td class=\"number\">" +
           std::to_string(v.number) + "</td></tr>\n";
  out += "</tbody>\n</table>\n";
}

}  // namespace

std::string SheetHtml(const Sheet& sheet) {
  std::string title = Escaped(sheet.name);
  std::string out = kHead;
  out += "<title>" + title + "</title>\n</head>\n<body>\n<h1>" + title + "</h1>\n";
  out += "<table class=\"sheet\">\n<thead><tr><th></th>";
  for (int32_t col = 1; col < sheet.cols; ++col) out += "<th>" + std::to_string(col) + "</th>";
  out += "</tr></thead>\n<tbody>\n";
  for (int32_t row = 0; row < sheet.rows; ++row) {
    out += "<tr>";
    for (int32_t col = 0; col < sheet.cols; ++col) AppendCell(out, sheet.At(row, col), col == 0);
    out += "</tr>\n";
  }
  out += "</tbody>\n</table>\n";
  AppendUserValues(out, sheet);
  return out + "</body>\n</html>\n";
}

}  // namespace hr::host
