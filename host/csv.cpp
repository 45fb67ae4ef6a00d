#include "host/csv.h"

namespace hr::host {
namespace {

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

bool CsvNeedsQuotes(std::string_view text) {
  // One pass without early exit, which the compiler widens: most fields are short and plain.
  bool any = false;
  for (char c : text) any |= c == ',' || c == '"' || c == '\r' || c == '\n';
  return any;
}

std::string CsvField(std::string_view text) {
  if (!CsvNeedsQuotes(text)) return std::string(text);
  return Quoted(text);
}

std::string CsvTextField(std::string_view text) {
  if (!text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos)
    return Quoted("'" + std::string(text));
  return CsvField(text);
}

}  // namespace hr::host
