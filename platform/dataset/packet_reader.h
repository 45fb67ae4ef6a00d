// The two halves of reading a parsed packet, used by LoadPacket.
#pragma once

#include <pugixml.hpp>

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dataset/packet.h"

namespace hr::packet {

// The FIELD descriptions of METADATA/FIELDS.
std::vector<FieldDesc> ReadFields(pugi::xml_node fields);

// Fills packet.columns and packet.row_count from ROW elements that come in
// runs of sibling nodes: the children of ROWDATA, or the top-level nodes of
// each piece of ROWDATA parsed on its own. packet.fields is read already and
// the attribute values lie in packet.buffer.
class RowReader {
 public:
  explicit RowReader(Packet& packet);

  // Room for rows rows in all, so that the columns grow once.
  void Reserve(size_t rows);
  // Reads the ROW elements among first and the siblings after it; text
  // between them is not looked at.
  void Read(pugi::xml_node first);
  size_t Rows() const { return packet_.row_count; }

 private:
  void ReadRow(pugi::xml_node row, size_t index);
  void Store(size_t field, size_t row, const char* value);
  uint64_t OffsetOf(const char* value) const;

  Packet& packet_;
  std::unordered_map<std::string_view, size_t> by_name_;
};

// All the rows of rowdata (an empty node gives no rows).
void ReadRows(pugi::xml_node rowdata, Packet& packet);

}  // namespace hr::packet
