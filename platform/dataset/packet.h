// A loaded data packet: its field descriptions and its values, column by column.
//
// Values are checked while the packet loads but kept in their packet form where
// that costs nothing to keep: text, decimals and base64 blobs stay in the parsed
// packet buffer and a cell holds their offset there (the text ends at a NUL,
// which the in-place parse wrote). Numbers, Booleans and dates are read once
// and the cell holds the value. So a cell is 8 bytes and no cell allocates.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dataset/field_type.h"
#include "platform/text/text.h"

namespace hr::packet {

enum class ValueKind : uint8_t { kText, kInteger, kBoolean, kFloat, kDecimal, kDate, kTime, kDateTime, kBlob };

struct FieldDesc {
  String name;             // the field's name: FIELD fieldname, else attrname
  std::string attr_name;   // the ROW attribute that carries the value
  std::string type_name;   // fieldtype as the packet wrote it, for messages
  TFieldType type = ftString;
  ValueKind kind = ValueKind::kText;
  int64_t min = 0, max = 0;  // the range of an integer type
  int32_t width = 0;         // WIDTH, 0 when not given
  int32_t decimals = 0;      // DECIMALS, 0 when not given
  bool required = false;
};

struct Column {
  // Per row: an int64 or double (bit for bit), or the offset of the text in
  // Packet::buffer. Meaningless where present is false (a null value).
  std::vector<uint64_t> cells;
  std::vector<uint8_t> present;
};

struct Packet {
  std::string buffer;  // the packet, parsed in place
  std::vector<FieldDesc> fields;
  std::vector<Column> columns;  // one per field
  size_t row_count = 0;

  std::string_view TextAt(uint64_t offset) const { return std::string_view(buffer.data() + offset); }
};

// Parses bytes (moved in, parsed where they lie) as a data packet. The encoding
// comes from the packet unless utf8 says the bytes are UTF-8 whatever they
// declare. The rows are parsed in pieces of about piece_bytes each (the
// default suits any packet; tests cut smaller ones). Raises hr::Exception with
// what was wrong and where.
inline constexpr size_t kRowPieceBytes = 16 << 10;
Packet LoadPacket(std::string bytes, bool utf8 = false, size_t piece_bytes = kRowPieceBytes);

}  // namespace hr::packet
