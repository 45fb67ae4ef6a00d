#include "engine/cell_document.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <optional>
#include <pugixml.hpp>

namespace hr::engine {

namespace {

std::string_view TrimmedView(const char* text) { return Trim(std::string_view(text)); }

template <class T>
std::optional<T> ParseNumber(std::string_view text) {
  T value{};
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

// An attribute that must be present and hold an integer.
std::optional<int32_t> IntAttribute(const pugi::xml_node& node, const char* name) {
  pugi::xml_attribute attr = node.attribute(name);
  if (!attr) return std::nullopt;
  return ParseNumber<int32_t>(TrimmedView(attr.value()));
}

// Any 16-bit index, written signed or unsigned (32768 and -32768 are the same).
std::optional<int16_t> IndexAttribute(const pugi::xml_node& node) {
  std::optional<int32_t> index = IntAttribute(node, "index");
  if (!index || *index < -32768 || *index > 65535) return std::nullopt;
  return static_cast<int16_t>(static_cast<uint16_t>(*index));
}

std::optional<CellPos> Position(const pugi::xml_node& node) {
  std::optional<int32_t> col = IntAttribute(node, "col");
  std::optional<int32_t> row = IntAttribute(node, "row");
  if (!col || !row) return std::nullopt;
  return CellPos{*col, *row};
}

String TextOf(const pugi::xml_node& node) { return FromUtf8(node.text().get()); }

bool ReadCell(const pugi::xml_node& node, CellDocument& doc) {
  std::optional<CellPos> pos = Position(node);
  if (!pos) return false;
  std::string_view type = node.attribute("type").value();
  CellValue value;
  if (type.empty() || type == "text") {
    value.text = TextOf(node);
  } else if (type == "number") {
    std::optional<double> number = ParseNumber<double>(TrimmedView(node.text().get()));
    if (!number) return false;
    value.kind = CellValue::Kind::Number;
    value.number = *number;
  } else if (type == "null") {
    value.kind = CellValue::Kind::Null;
  } else {
    return false;
  }
  doc.cells[*pos] = std::move(value);
  return true;
}

bool ReadEntry(const pugi::xml_node& node, CellDocument& doc) {
  std::string_view name = node.name();
  if (name == "cell") return ReadCell(node, doc);
  if (name == "note") {
    std::optional<CellPos> pos = Position(node);
    if (!pos) return false;
    doc.notes[*pos] = TextOf(node);
  } else if (name == "user-string") {
    std::optional<int16_t> index = IndexAttribute(node);
    if (!index) return false;
    doc.user_strings[*index] = TextOf(node);
  } else if (name == "user-double") {
    std::optional<int16_t> index = IndexAttribute(node);
    std::optional<double> number = ParseNumber<double>(TrimmedView(node.text().get()));
    if (!index || !number) return false;
    doc.user_doubles[*index] = *number;
  }
  return true;  // other elements belong to later versions of the format
}

bool ReadSheet(const pugi::xml_document& xml, CellDocument& doc) {
  for (pugi::xml_node node = xml.first_child(); node; node = node.next_sibling())
    if (node.type() == pugi::node_doctype) return false;  // no entity declarations, however harmless
  pugi::xml_node sheet = xml.document_element();
  if (std::strcmp(sheet.name(), "sheet") != 0) return false;
  for (const char* name : {"rows", "cols"}) {
    if (!sheet.attribute(name)) continue;
    std::optional<int32_t> value = IntAttribute(sheet, name);
    if (!value) return false;
    (name[0] == 'r' ? doc.rows : doc.cols) = *value;
  }
  for (pugi::xml_node node = sheet.first_child(); node; node = node.next_sibling())
    if (node.type() == pugi::node_element && !ReadEntry(node, doc)) return false;
  return true;
}

}  // namespace

bool ParseCellDocument(std::string& bytes, CellDocument& doc, const DocumentLimits& limits) {
  doc.Clear();
  if (bytes.size() > limits.max_bytes) return false;
  size_t markup = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '<')) +
                  static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '='));
  if (markup > limits.max_markup) return false;
  pugi::xml_document xml;
  pugi::xml_parse_result parsed = xml.load_buffer_inplace(
      bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_auto);
  if (!parsed || !ReadSheet(xml, doc)) {
    doc.Clear();
    return false;
  }
  return true;
}

bool LoadCellDocument(const std::filesystem::path& path, CellDocument& doc,
                      const DocumentLimits& limits) {
  doc.Clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0 || static_cast<uint64_t>(size) > limits.max_bytes) return false;
  in.seekg(0);
  std::string bytes(static_cast<size_t>(size), '\0');
  // A file that grows meanwhile is read only as far as it was measured.
  if (!in.read(bytes.data(), size)) return false;
  return ParseCellDocument(bytes, doc, limits);
}

}  // namespace hr::engine
