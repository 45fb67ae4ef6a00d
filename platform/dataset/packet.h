// A loaded data packet: its field descriptions and its values, column by column.
//
// Values are checked while the packet loads but kept in their packet form where
// that costs nothing to keep: text, decimals and base64 blobs stay in the parsed
// packet buffer and a cell holds their offset there (the text ends at a NUL,
// which the in-place parse wrote). Numbers, Booleans and dates are read once
// and the cell holds the value. So a cell is 8 bytes and no cell allocates.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dataset/field_type.h"
#include "platform/memory/memory.h"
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

  bool operator==(const FieldDesc&) const = default;
};

// The columns' memory: large blocks get the large-buffer advice, and the
// elements a resize adds without a value stay uninitialised, so that a column
// sized for rows about to be copied in is not cleared first.
template <class T>
struct ColumnAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = ColumnAllocator<U>;
  };
  ColumnAllocator() = default;
  template <class U>
  ColumnAllocator(const ColumnAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    T* p = std::allocator<T>::allocate(n);
    AdviseLargeBuffer(p, n * sizeof(T));
    return p;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0) ::new (static_cast<void*>(p)) U;
    else ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

struct Column {
  // Per row: an int64 or double (bit for bit), or the offset of the text in
  // Packet::buffer. Meaningless where present is false (a null value).
  std::vector<uint64_t, ColumnAllocator<uint64_t>> cells;
  std::vector<uint8_t, ColumnAllocator<uint8_t>> present;
};

struct Packet {
  std::string buffer;  // the packet, parsed in place
  std::vector<FieldDesc> fields;
  std::vector<Column> columns;  // one per field
  size_t row_count = 0;

  std::string_view TextAt(uint64_t offset) const { return std::string_view(buffer.data() + offset); }
};

// How the rows are read. The defaults suit any packet; tests cut the rows
// smaller to see every way of reading them.
struct LoadOptions {
  bool whole_document = false;      // the whole document in one parse, where rows of the plain shape are read apart
  size_t segment_bytes = 64 << 10;  // and on several threads once each gets this much
  unsigned threads = 0;             // at most this many threads; 0: one per processor, up to 8
};

// Parses bytes (moved in, parsed where they lie) as a data packet. The encoding
// comes from the packet unless utf8 says the bytes are UTF-8 whatever they
// declare. Raises hr::Exception with what was wrong and where.
Packet LoadPacket(std::string bytes, bool utf8 = false, const LoadOptions& options = {});

}  // namespace hr::packet
