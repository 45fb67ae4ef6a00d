#include "engine/sheet_entries.h"

#include <charconv>
#include <string_view>

namespace hr::engine {

namespace {

// Numbers are answered through out parameters: an optional returned from
// these small functions costs a store-forwarding stall per attribute.
template <class T>
bool ParseNumber(std::string_view text, T& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && !text.empty();
}

// An attribute that must be present and hold an integer.
bool Integer(const char* text, int32_t& value) {
  return text && ParseNumber(Trim(std::string_view(text)), value);
}

bool NumberOf(const pugi::xml_node& node, double& value) {
  return ParseNumber(Trim(std::string_view(node.text().get())), value);
}

// Whether the name is word (names are short; this stays inline).
bool Is(const char* name, std::string_view word) {
  for (char c : word)
    if (*name++ != c) return false;
  return *name == 0;
}

// The attributes an entry may have, each the first of its name (as
// xml_node::attribute finds it), taken in one walk over the element's list.
struct Attributes {
  const char* col = nullptr;
  const char* row = nullptr;
  const char* type = nullptr;
  const char* index = nullptr;
};

Attributes AttributesOf(const pugi::xml_node& node) {
  Attributes a;
  for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute()) {
    const char* name = attr.name();
    const char** slot = Is(name, "col")     ? &a.col
                        : Is(name, "row")   ? &a.row
                        : Is(name, "type")  ? &a.type
                        : Is(name, "index") ? &a.index
                                            : nullptr;
    if (slot && !*slot) *slot = attr.value();
  }
  return a;
}

// Any 16-bit index, written signed or unsigned (32768 and -32768 are the same).
bool IndexOf(const Attributes& a, int16_t& index) {
  int32_t value = 0;
  if (!Integer(a.index, value) || value < -32768 || value > 65535) return false;
  index = static_cast<int16_t>(static_cast<uint16_t>(value));
  return true;
}

bool PositionOf(const Attributes& a, CellPos& pos) {
  return Integer(a.col, pos.first) && Integer(a.row, pos.second);
}

String TextOf(const pugi::xml_node& node) { return FromUtf8(node.text().get()); }

bool ReadCell(const pugi::xml_node& node, const Attributes& a, CellTable& cells) {
  CellPos pos;
  if (!PositionOf(a, pos)) return false;
  const char* type = a.type ? a.type : "";
  if (*type == 0 || Is(type, "text")) {
    cells.AddText(pos, node.text().get());
  } else if (Is(type, "number")) {
    double number = 0;
    if (!NumberOf(node, number)) return false;
    cells.AddNumber(pos, number);
  } else if (Is(type, "null")) {
    cells.AddNull(pos);
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool ReadSheetSize(const pugi::xml_node& sheet, CellDocument& doc) {
  for (const char* name : {"rows", "cols"}) {
    pugi::xml_attribute attr = sheet.attribute(name);
    if (attr && !Integer(attr.value(), name[0] == 'r' ? doc.rows : doc.cols)) return false;
  }
  return true;
}

bool ReadEntry(const pugi::xml_node& node, CellDocument& doc) {
  const char* name = node.name();
  if (Is(name, "cell")) return ReadCell(node, AttributesOf(node), doc.cells);
  CellPos pos;
  int16_t index = 0;
  double number = 0;
  if (Is(name, "note")) {
    if (!PositionOf(AttributesOf(node), pos)) return false;
    doc.notes.insert_or_assign(doc.notes.end(), pos, TextOf(node));
  } else if (Is(name, "user-string")) {
    if (!IndexOf(AttributesOf(node), index)) return false;
    doc.user_strings[index] = TextOf(node);
  } else if (Is(name, "user-double")) {
    if (!IndexOf(AttributesOf(node), index) || !NumberOf(node, number)) return false;
    doc.user_doubles[index] = number;
  }
  return true;  // other elements belong to later versions of the format
}

}  // namespace hr::engine
