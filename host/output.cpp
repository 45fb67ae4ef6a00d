/*
 * Formats a report's values as JSON or as labelled text lines, and single texts as JSON strings or
 * CSV fields. Everything is appended to the caller's OutputSink in output order; nothing here
 * flushes at the end, so the caller must.
 */
#include "host/output.h"

#include <algorithm>
#include <array>
#include <charconv>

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
  // Reached only by a value outside the enum.
  return "";
}

// Bytes a JSON string cannot hold as they are.
constexpr std::array<bool, 256> kJsonEscaped = [] {
  // Built at compile time. Bytes from 0x80 up stay false, so UTF-8 sequences pass through
  // unchanged.
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = true;
  t['"'] = t['\\'] = true;
  return t;
}();

void AppendNumber(OutputSink& out, long long value) {
  char* at = out.Room(24);
  // The longest value, -9223372036854775808, takes 20 characters, so to_chars has enough with 24
  // and its error code is not looked at.
  out.Commit(std::to_chars(at, at + 24, value).ptr);
}

}  // namespace

void AppendJson(OutputSink& out, std::string_view utf8) {
  out.Append('"');
  // Start of the run not yet written. For a"b the quote at 1 writes "a", then its escape, and
  // moves this to 2; the "b" follows after the loop.
  size_t plain = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (!kJsonEscaped[c]) continue;
    out.Append(utf8.substr(plain, i - plain));
    plain = i + 1;
    switch (c) {
      case '"': out.Append("\\\""); break;
      case '\\': out.Append("\\\\"); break;
      case '\n': out.Append("\\n"); break;
      case '\r': out.Append("\\r"); break;
      case '\t': out.Append("\\t"); break;
      default: {
        constexpr char kHex[] = "0123456789abcdef";
        const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out.Append(std::string_view(escape, sizeof escape));
      }
    }
  }
  out.Append(utf8.substr(plain));
  out.Append('"');
}

void AppendCsv(OutputSink& out, std::string_view utf8) {
  if (!CsvNeedsQuotes(utf8)) return out.Append(utf8);
  out.Append('"');
  for (size_t quote; (quote = utf8.find('"')) != std::string_view::npos; utf8.remove_prefix(quote + 1)) {
    // Writes up to and including the quote, then a second one: a"b comes out as "a""b".
    out.Append(utf8.substr(0, quote + 1));
    out.Append('"');
  }
  out.Append(utf8);
  out.Append('"');
}

void PrintReport(OutputSink& out, Format format, int32_t report, const std::vector<ReadValue>& values) {
  if (format == Format::Json) {
    out.Append("{\"report\": ");
    AppendNumber(out, report);
    out.Append(", \"values\": [");
    for (size_t i = 0; i < values.size(); ++i) {
      const ReadValue& v = values[i];
      // The comma goes before each value but the first, so an empty list gives "[]".
      out.Append(i ? ",\n  " : "\n  ");
      out.Append("{\"kind\": \"");
      out.Append(KindName(v.read.kind));
      out.Append("\", ");
      if (v.read.kind == Read::Cell || v.read.kind == Read::Note) {
        out.Append("\"col\": ");
        AppendNumber(out, v.read.col);
        out.Append(", \"row\": ");
        AppendNumber(out, v.read.row);
      } else {
        out.Append("\"index\": ");
        AppendNumber(out, v.read.index);
      }
      out.Append(", \"value\": ");
      if (v.read.kind == Read::UserDouble) AppendNumber(out, v.number);
      else AppendJson(out, v.text);
      out.Append('}');
    }
    out.Append("]}\n");
    return;
  }
  out.Append("report ");
  AppendNumber(out, report);
  out.Append('\n');
  for (const ReadValue& v : values) {
    std::string label = std::string(KindName(v.read.kind)) + " ";
    if (v.read.kind == Read::Cell || v.read.kind == Read::Note)
      label += std::to_string(v.read.col) + "," + std::to_string(v.read.row);
    else
      label += std::to_string(v.read.index);
    // Pads to 18 so that the values line up: "cell 2,3" has 8 characters and gets 10 blanks. A
    // longer label is kept whole.
    label.resize(std::max(label.size(), size_t{18}), ' ');
    out.Append(label);
    out.Append(v.read.kind == Read::UserDouble ? std::to_string(v.number) : v.text);
    out.Append('\n');
  }
}

}  // namespace hr::host
