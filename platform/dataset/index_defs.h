// The index definitions of a client dataset. Nothing in the system sorts by
// them: they are kept so that callers can list, add and drop them.
#pragma once

#include <vector>

#include "platform/text/text.h"

namespace hr {

struct TIndexDef {
  String Name;
  String Fields;  // field names separated by ";"
};

class TIndexDefs {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  // Raises hr::Exception "List index out of bounds (i)" outside 0..Count()-1.
  const TIndexDef& Items(int index) const;
  void Add(String name, String fields);
  void Delete(int index);
  void Clear() { items_.clear(); }

 private:
  std::vector<TIndexDef> items_;
};

}  // namespace hr
