// Reading a parsed sheet into a CellDocument, one element at a time, so the
// whole document and pieces of its body go through the same rules.
#pragma once

#include <pugixml.hpp>

#include "engine/cell_document.h"

namespace hr::engine {

// The sheet's rows and cols; false when one is there and not an integer.
bool ReadSheetSize(const pugi::xml_node& sheet, CellDocument& doc);

// One child element of the sheet; false when it is an entry the format knows
// and does not hold one. Other elements are skipped. Cells go to doc.cells
// while it is being loaded (see CellTable::AddText).
bool ReadEntry(const pugi::xml_node& node, CellDocument& doc);

}  // namespace hr::engine
