/*
 * Holds cells in a loaded block and two stores for later writes. Loading appends to loaded_ and
 * texts_ and notes whether the order was broken; EndLoad then sorts and removes repeats if needed,
 * which the binary searches depend on. Set never touches the loaded block: a place past the last
 * written goes to the end of appended_, any other new one to scattered_. Find asks the written
 * stores first, so a write hides the loaded cell beneath it.
 */
#include "engine/cell_table.h"

#include <algorithm>

namespace hr::engine {

namespace {

bool Before(const CellPos& a, const CellPos& b) { return RowOrder()(a, b); }

}  // namespace

void CellTable::Add(const Loaded& cell) {
  if (!loaded_.empty() && in_order_) {
    const CellPos& last = loaded_.back().pos;
    if (cell.pos == last) {
      // A repeat of the last place replaces it and keeps the order: (0,0), (1,0), (1,0) leaves two
      // entries. Once the order is broken this shortcut stops, and EndLoad removes the repeats.
      loaded_.back() = cell;
      return;
    }
    in_order_ = Before(last, cell.pos);
  }
  loaded_.push_back(cell);
}

void CellTable::AddText(CellPos pos, std::string_view utf8) {
  // Nearly every template's text is ASCII: widened here in one pass, no
  // allocation of its own. Other text goes through the converter.
  const size_t at = texts_.size();
  texts_.resize(at + utf8.size());
  unsigned char seen = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    texts_[at + i] = c;
    seen |= c;
  }
  // seen gathers the bits of every byte, so a single byte outside ASCII is enough to drop the
  // widened copy and convert from the source.
  if (seen >= 0x80) {
    texts_.resize(at);
    texts_ += FromUtf8(utf8);
  }
  // The length is taken from texts_, not from the input: the five UTF-8 bytes of "ü€" become two
  // units. An offset stays right when texts_ moves as it grows.
  Add({pos, CellValue::Kind::Text, 0, at, texts_.size() - at});
}

void CellTable::AddNumber(CellPos pos, double number) { Add({pos, CellValue::Kind::Number, number, 0, 0}); }

void CellTable::AddNull(CellPos pos) { Add({pos, CellValue::Kind::Null, 0, 0, 0}); }

void CellTable::GrowBy(double factor) {
  // The factor covers the total, not the addition: 1000 cells and a factor of 10 reserve 10016. It
  // is only capacity, so a poor guess changes no result.
  loaded_.reserve(static_cast<size_t>(static_cast<double>(loaded_.size()) * factor) + 16);
  texts_.reserve(static_cast<size_t>(static_cast<double>(texts_.size()) * factor) + 16);
}

void CellTable::EndLoad() {
  if (in_order_) return;
  // Stable, so of the cells at one place the last one read ends the run and stays.
  std::stable_sort(loaded_.begin(), loaded_.end(),
                   [](const Loaded& a, const Loaded& b) { return Before(a.pos, b.pos); });
  // kept never overtakes it, so the block is compacted in place. Sorted entries b, e, f at (0,0)
  // and a, d at (1,0) leave f and d.
  auto kept = loaded_.begin();
  for (auto it = loaded_.begin(); it != loaded_.end(); ++it)
    if (it + 1 == loaded_.end() || it[1].pos != it->pos) *kept++ = *it;
  loaded_.erase(kept, loaded_.end());
  in_order_ = true;
}

void CellTable::Set(CellPos pos, const CellValue& value) {
  // Copied before any store changes, since the text may be a view that Find gave out from this
  // same table.
  Written cell{value.kind, String(value.text), value.number};
  if (!scattered_.empty()) {
    auto it = scattered_.find(pos);
    if (it != scattered_.end()) {
      it->second = std::move(cell);
      return;
    }
  }
  // Cells written left to right along a row take this path, with no search in the block.
  if (appended_.empty() || Before(appended_.back().first, pos)) {
    appended_.emplace_back(pos, std::move(cell));
    return;
  }
  auto it = std::lower_bound(appended_.begin(), appended_.end(), pos,
                             [](const auto& entry, const CellPos& p) { return Before(entry.first, p); });
  if (it->first == pos) it->second = std::move(cell);  // it is not the end: pos is not past the last
  else scattered_.insert_or_assign(pos, std::move(cell));
}

const CellTable::Loaded* CellTable::FindLoaded(CellPos pos) const {
  auto it = std::lower_bound(loaded_.begin(), loaded_.end(), pos,
                             [](const Loaded& cell, const CellPos& p) { return Before(cell.pos, p); });
  return it == loaded_.end() || it->pos != pos ? nullptr : &*it;
}

const CellTable::Written* CellTable::FindWritten(CellPos pos) const {
  if (!scattered_.empty()) {
    auto it = scattered_.find(pos);
    if (it != scattered_.end()) return &it->second;
  }
  auto it = std::lower_bound(appended_.begin(), appended_.end(), pos,
                             [](const auto& entry, const CellPos& p) { return Before(entry.first, p); });
  return it == appended_.end() || it->first != pos ? nullptr : &it->second;
}

std::optional<CellValue> CellTable::Find(CellPos pos) const {
  // A written null counts as found too, and hides a loaded value.
  if (const Written* cell = FindWritten(pos)) return CellValue{cell->kind, cell->text, cell->number};
  const Loaded* cell = FindLoaded(pos);
  if (!cell) return std::nullopt;
  return CellValue{cell->kind, StringView(texts_).substr(cell->text_at, cell->text_size), cell->number};
}

size_t CellTable::size() const {
  size_t n = loaded_.size();
  // A write over a loaded cell is already counted: three loaded cells and five written places, one
  // of them shared, make seven.
  for (const auto& entry : appended_) n += FindLoaded(entry.first) ? 0 : 1;
  for (const auto& entry : scattered_) n += FindLoaded(entry.first) ? 0 : 1;
  return n;
}

}  // namespace hr::engine
