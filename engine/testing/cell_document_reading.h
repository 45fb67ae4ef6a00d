// A loaded cell document as text, for tests and fuzz targets that compare two
// ways of reading the same file.
#pragma once

#include <optional>
#include <string>

#include "engine/cell_document.h"

namespace hr::engine::testing {

// What a parse gives, as text: the result, the size, the cells and notes of a
// small grid and the user values.
inline std::string Reading(const CellDocument& doc, bool read) {
  std::string out = read ? "read" : "refused";
  out += " " + std::to_string(doc.rows) + "x" + std::to_string(doc.cols) + " " + std::to_string(doc.cells.size());
  for (int32_t row = -1; row < 12; ++row)
    for (int32_t col = -1; col < 12; ++col)
      if (std::optional<CellValue> cell = doc.cells.Find({col, row}))
        out += " " + std::to_string(col) + "," + std::to_string(row) + "=" +
               std::to_string(static_cast<int>(cell->kind)) + ToUtf8(cell->text) + std::to_string(cell->number);
  for (const auto& [pos, note] : doc.notes) out += " note=" + ToUtf8(note);
  for (const auto& [index, text] : doc.user_strings) out += " s" + std::to_string(index) + "=" + ToUtf8(text);
  for (const auto& [index, number] : doc.user_doubles)
    out += " d" + std::to_string(index) + "=" + std::to_string(number);
  return out;
}

}  // namespace hr::engine::testing
