// The sheet's cells by position. A template holds some hundred thousand cells
// and a report load opens one and drops the one before, so what a file holds
// sits in one block sorted by position with every text in one buffer: a few
// allocations to build and to drop, however many cells. Cells written after
// the load (the header row the module fills) come in ascending order and go
// to a second block; one written out of order goes to a tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/text.h"

namespace hr::engine {

using CellPos = std::pair<int32_t, int32_t>;  // column, row

// Row by row, then by column: the order the editor writes a sheet in, so a
// file's cells come in already sorted.
struct RowOrder {
  bool operator()(const CellPos& a, const CellPos& b) const {
    return a.second != b.second ? a.second < b.second : a.first < b.first;
  }
};

// A cell as read. text points into the table and holds until the table changes.
struct CellValue {
  enum class Kind : uint8_t { Text, Number, Null };
  Kind kind = Kind::Text;
  StringView text;
  double number = 0;
};

class CellTable {
 public:
  // Loading a file, on an empty table: cells in the file's order, a later one
  // replacing an earlier one at its place. REQUIRES: EndLoad() before any
  // other call.
  void AddText(CellPos pos, std::string_view utf8);
  void AddNumber(CellPos pos, double number);
  void AddNull(CellPos pos);
  // Room for factor times what is loaded so far, when a first part of a file
  // tells how much the rest holds.
  void GrowBy(double factor);
  void EndLoad();

  // Replaces whatever the cell held (its text is copied).
  void Set(CellPos pos, const CellValue& value);
  std::optional<CellValue> Find(CellPos pos) const;

  size_t size() const;  // cells held, each place counted once
  bool empty() const { return loaded_.empty() && appended_.empty() && scattered_.empty(); }
  void clear() { *this = CellTable(); }

 private:
  struct Loaded {
    CellPos pos;
    CellValue::Kind kind;
    double number;
    size_t text_at, text_size;  // in texts_
  };
  struct Written {
    CellValue::Kind kind;
    String text;
    double number;
  };

  void Add(const Loaded& cell);
  const Loaded* FindLoaded(CellPos pos) const;
  const Written* FindWritten(CellPos pos) const;

  std::vector<Loaded> loaded_;
  String texts_;
  bool in_order_ = true;  // loaded_ sorted, no place twice
  // Written since the load. A place is in one of the two at most; either
  // reads before loaded_.
  std::vector<std::pair<CellPos, Written>> appended_;  // ascending
  std::map<CellPos, Written, RowOrder> scattered_;
};

}  // namespace hr::engine
