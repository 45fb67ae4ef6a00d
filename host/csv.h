// CSV fields as RFC 4180 has them, for the query rows and the sheet export.
#pragma once

#include <string>
#include <string_view>

namespace hr::host {

// Whether the text must be quoted: it holds a comma, a quote, CR or LF.
bool CsvNeedsQuotes(std::string_view text);

// The field as written between commas: quoted, quotes doubled, when it holds a
// comma, a quote, CR or LF; as it is otherwise.
std::string CsvField(std::string_view text);

// A text cell of an exported sheet. A spreadsheet opening the file runs a
// field that starts with "=", "+", "-" or "@" (or a tab or CR before one) as a
// formula; such a field gets a leading "'" and is quoted, so it opens as the
// text it was.
std::string CsvTextField(std::string_view text);

}  // namespace hr::host
