#include "host/output.h"

#include <algorithm>
#include <cstdio>

#include "host/csv.h"

namespace hr::host {
namespace {

const char* KindName(Read::Kind kind) {
  switch (kind) {
    case Read::Cell: return "cell";
    case Read::Note: return "note";
    case Read::UserString: return "user-string";
    case Read::UserDouble: return "user-double";
  }
  return "";
}

// Display width of UTF-8 text, counting East Asian wide characters as two.
size_t Width(std::string_view s) {
  size_t w = 0;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    w += len >= 3 ? 2 : 1;
    i += len;
  }
  return w;
}

void Pad(std::ostream& out, const std::string& text, size_t width) {
  out << text;
  for (size_t w = Width(text); w < width; ++w) out << ' ';
}

}  // namespace

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (char ch : utf8) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

void PrintReport(std::ostream& out, Format format, int32_t report, const std::vector<ReadValue>& values) {
  if (format == Format::Json) {
    out << "{\"report\": " << report << ", \"values\": [";
    for (size_t i = 0; i < values.size(); ++i) {
      const ReadValue& v = values[i];
      out << (i ? ",\n  " : "\n  ") << "{\"kind\": \"" << KindName(v.read.kind) << "\", ";
      if (v.read.kind == Read::Cell || v.read.kind == Read::Note)
        out << "\"col\": " << v.read.col << ", \"row\": " << v.read.row << ", ";
      else
        out << "\"index\": " << v.read.index << ", ";
      out << "\"value\": ";
      if (v.read.kind == Read::UserDouble) out << v.number;
      else out << JsonString(v.text);
      out << "}";
    }
    out << "]}\n";
    return;
  }
  out << "report " << report << "\n";
  for (const ReadValue& v : values) {
    std::string where;
    if (v.read.kind == Read::Cell || v.read.kind == Read::Note)
      where = std::to_string(v.read.col) + "," + std::to_string(v.read.row);
    else
      where = std::to_string(v.read.index);
    std::string label = std::string(KindName(v.read.kind)) + " " + where;
    Pad(out, label, 18);
    out << (v.read.kind == Read::UserDouble ? std::to_string(v.number) : v.text) << "\n";
  }
}

void PrintTable(std::ostream& out, Format format, const Table& table) {
  if (format == Format::Json) {
    out << "{\"fields\": [";
    for (size_t i = 0; i < table.fields.size(); ++i) out << (i ? ", " : "") << JsonString(table.fields[i]);
    out << "], \"rows\": [";
    for (size_t r = 0; r < table.rows.size(); ++r) {
      out << (r ? ",\n  [" : "\n  [");
      for (size_t i = 0; i < table.rows[r].size(); ++i) out << (i ? ", " : "") << JsonString(table.rows[r][i]);
      out << "]";
    }
    out << "]}\n";
    return;
  }
  if (format == Format::Csv) {
    auto line = [&](const std::vector<std::string>& cells) {
      for (size_t i = 0; i < cells.size(); ++i) out << (i ? "," : "") << CsvField(cells[i]);
      out << "\r\n";
    };
    line(table.fields);
    for (const auto& row : table.rows) line(row);
    return;
  }
  std::vector<size_t> widths(table.fields.size());
  auto shown = [](const std::string& s) {
    if (s.size() <= 60) return s;
    size_t cut = 57;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    return s.substr(0, cut) + "...";
  };
  for (size_t i = 0; i < widths.size(); ++i) widths[i] = Width(table.fields[i]);
  for (const auto& row : table.rows)
    for (size_t i = 0; i < row.size() && i < widths.size(); ++i) widths[i] = std::max(widths[i], Width(shown(row[i])));
  for (size_t i = 0; i < widths.size(); ++i) {
    if (i) out << "  ";
    Pad(out, table.fields[i], widths[i]);
  }
  out << "\n";
  for (const auto& row : table.rows) {
    for (size_t i = 0; i < row.size() && i < widths.size(); ++i) {
      if (i) out << "  ";
      Pad(out, shown(row[i]), widths[i]);
    }
    out << "\n";
  }
  out << "(" << table.rows.size() << " rows)\n";
}

}  // namespace hr::host
