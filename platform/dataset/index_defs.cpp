/*
 * Holds the definitions in a vector in the order they were added, duplicates included; reading and
 * deleting by position share one bounds check.
 */
#include "platform/dataset/index_defs.h"

#include <string>

#include "platform/failure/failure.h"

namespace hr {
namespace {

void CheckIndex(int index, int count) {
  if (index < 0 || index >= count) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace

const TIndexDef& TIndexDefs::Items(int index) const {
  CheckIndex(index, Count());
  return items_[static_cast<size_t>(index)];
}

void TIndexDefs::Add(String name, String fields) { items_.push_back({std::move(name), std::move(fields)}); }

void TIndexDefs::Delete(int index) {
  CheckIndex(index, Count());
  // Later definitions move down one place, changing their indexes.
  items_.erase(items_.begin() + index);
}

}  // namespace hr
