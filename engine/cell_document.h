// The engine's document: one sheet of sparse cells, notes and numbered user
// values, and its ".cll" file form (UTF-8 XML):
//
//   <sheet rows="5" cols="4">
//     <cell col="0" row="0">text</cell>
//     <cell col="1" row="0" type="number">2.5</cell>
//     <cell col="2" row="0" type="null"/>
//     <note col="0" row="0">a note</note>
//     <user-string index="6">&lt;B&gt;a;b;c;&lt;/B&gt;</user-string>
//     <user-double index="1">2.5</user-double>
//   </sheet>
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "engine/cell_table.h"
#include "platform/text/text.h"

namespace hr::engine {

struct CellDocument {
  int32_t rows = 0;
  int32_t cols = 0;
  CellTable cells;
  std::map<CellPos, String, RowOrder> notes;
  std::map<int16_t, String> user_strings;
  std::map<int16_t, double> user_doubles;

  void Clear() { *this = CellDocument(); }
};

// What a document file may cost before it is refused. The parsed tree takes up
// to some 64 bytes per element or attribute, so the markup count bounds the
// memory a hostile file can make the engine spend.
struct DocumentLimits {
  size_t max_bytes = size_t{256} << 20;
  size_t max_markup = size_t{8} << 20;  // "<" and "=" characters
  // The sheet's content is parsed this much at a time where the file allows;
  // 0 parses the whole file in one.
  size_t piece_bytes = size_t{16} << 10;
};

// Reads the file into doc. False, with doc empty, when it is missing, over the
// limits, not well-formed, has a document type declaration, or is not one sheet
// in the form above (unknown elements are ignored; bad numbers are not).
bool LoadCellDocument(const std::filesystem::path& path, CellDocument& doc,
                      const DocumentLimits& limits = DocumentLimits());
// The same for the file's bytes, parsed in place (the buffer is overwritten).
bool ParseCellDocument(std::string& bytes, CellDocument& doc,
                       const DocumentLimits& limits = DocumentLimits());

}  // namespace hr::engine
