// ROW elements into columns. This loop runs once per value of the packet, so it
// allocates nothing per row and reads each value once.
#include <algorithm>
#include <bit>
#include <unordered_map>

#include "platform/dataset/packet_reader.h"
#include "platform/dataset/packet_values.h"
#include "platform/failure/failure.h"

namespace hr::packet {
namespace {

// Puts the attribute values of ROW elements into columns, with one 64-bit cell and one presence
// flag per row and field. Read counts the rows, makes room and passes each to ReadRow, which finds
// the field of each attribute through FieldOf and hands the value to Store. Integers, floats,
// Booleans and dates are stored as values; text, decimals and blobs as offsets into the packet
// buffer, so those cells mean nothing without it. A bad value raises RowError with the row's index
// in this reader, which RaiseRowError later turns into a row number of the whole packet.
[[noreturn]] void Fail(const FieldDesc& f, size_t row, const std::string& what) {
  throw RowError{row, ", field '" + ToUtf8(f.name) + "': " + what};
}

[[noreturn]] void Invalid(const FieldDesc& f, size_t row, std::string_view text) {
  const char* form = f.kind == ValueKind::kDate       ? " (yyyymmdd)"
                     : f.kind == ValueKind::kTime     ? " (hh:nn:ss or hh:nn:ssmmm)"
                     : f.kind == ValueKind::kDateTime ? " (yyyymmddThh:nn:ss or yyyymmddThh:nn:ssmmm)"
                                                      : "";
  Fail(f, row, "'" + Excerpt(text) + "' is not a valid " + f.type_name + " value" + form);
}

// Whether name is text. Names are a few bytes long and compared once per
// value, where a library call costs more than the compare (a third of
// reading the rows went to strcmp, later a tenth to memcmp).
bool NameIs(std::string_view name, std::string_view text) {
  if (name.size() != text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (name[i] != text[i]) return false;
  return true;
}

}  // namespace

// Both counts start at 0 and the message at 1: index 4 in a run with 100 rows before it is
// reported as row 105.
void RaiseRowError(const RowError& error, size_t rows_before) {
  throw Exception("Row " + std::to_string(rows_before + error.row + 1) + error.what);
}

RowReader::RowReader(const Packet& packet, RowRun& run)
    : fields_(packet.fields), buffer_(packet.buffer), columns_(run.columns), run_(&run), first_row_(0), room_(0) {
  // The keys are views of the attr_name strings in the field list, so that list must stay
  // unchanged for as long as the reader lives.
  for (size_t i = 0; i < fields_.size(); ++i) by_name_.emplace(fields_[i].attr_name, i);
  run.columns.resize(fields_.size());
  run.count = 0;
}

RowReader::RowReader(const std::vector<FieldDesc>& fields, std::string_view buffer, std::vector<Column>& columns,
                     size_t first_row, size_t rows)
    : fields_(fields), buffer_(buffer), columns_(columns), run_(nullptr), first_row_(first_row), room_(rows) {
  for (size_t i = 0; i < fields_.size(); ++i) by_name_.emplace(fields_[i].attr_name, i);
  // Clears only this reader's own slots, for instance 1000 to 1499 for first_row 1000 and 500
  // rows, since other readers may be filling the rest. Store takes a set flag for a repeated
  // attribute, so the flags must be clear before the first row is read.
  for (Column& c : columns_) std::fill_n(c.present.begin() + static_cast<ptrdiff_t>(first_row), rows, uint8_t{0});
}

void RowReader::MakeRoom(size_t rows) {
  if (count_ + rows <= room_) return;
  // Columns sized beforehand cannot grow here: other readers may be writing to them, and a resize
  // could move the memory under them.
  if (!run_) throw Exception(std::string_view("Data packet has more rows than were counted"));
  room_ = count_ + rows;
  // New rows start out as nulls, so an attribute that a row leaves out needs no further handling.
  for (Column& c : columns_) {
    c.cells.resize(room_, 0);
    c.present.resize(room_, false);
  }
}

void RowReader::Read(pugi::xml_node first) {
  // Counting first lets the columns grow once for the whole call instead of once per row.
  size_t rows = 0;
  for (pugi::xml_node n = first; n; n = n.next_sibling()) {
    if (n.type() == pugi::node_element) ++rows;
    else if (n.type() == pugi::node_doctype)
      throw Exception(std::string_view("Data packets with a DOCTYPE (DTD or entity declarations) are not accepted"));
  }
  MakeRoom(rows);
  for (pugi::xml_node row = first; row; row = row.next_sibling()) {
    if (row.type() != pugi::node_element) continue;
    if (!NameIs(row.name(), "ROW"))
      throw Exception("Unexpected element '" + Excerpt(row.name()) + "' in ROWDATA");
    // The row gets the count from before the increment, so the first one has index 0.
    ReadRow(row, count_++);
    // Updated only after the row has been read whole, so a row that throws is not counted in the
    // run.
    if (run_) run_->count = count_;
  }
}

void RowReader::ReadRow(pugi::xml_node row, size_t index) {
  size_t next = 0;
  for (pugi::xml_attribute a = row.first_attribute(); a; a = a.next_attribute()) {
    const size_t field = FieldOf(a.name(), next, index);
    if (field == kNoField) continue;
    Store(field, index, a.value(), a.value());
    // With fields A, B and C and a row giving only A and C, the guess after A is B; it misses, the
    // map finds C, and next becomes 3, past the last field. A passed-over attribute leaves the
    // guess as it was.
    next = field + 1;
  }
}

size_t RowReader::FieldOf(std::string_view name, size_t next, size_t index) const {
  // Writers put the attributes in field order, so the next field is tried first.
  if (next < fields_.size() && NameIs(name, fields_[next].attr_name)) return next;
  if (auto it = by_name_.find(name); it != by_name_.end()) return it->second;
  // Tested after the declared fields, so a declared field of this name is read as data.
  if (NameIs(name, "RowState")) return kNoField;
  throw RowError{index, ": attribute '" + Excerpt(name) + "' is not a declared field"};
}

void RowReader::Store(size_t field, size_t row, std::string_view text, const char* value) {
  const FieldDesc& f = fields_[field];
  Column& column = columns_[field];
  // row counts from this reader's first row and serves for messages; at is the place in the shared
  // columns.
  const size_t at = first_row_ + row;
  if (column.present[at]) Fail(f, row, "given twice");
  column.present[at] = true;
  uint64_t& cell = column.cells[at];
  // Text has no form to check, so its offset is all that is kept.
  if (f.kind == ValueKind::kText) {
    cell = OffsetOf(value);
    return;
  }
  switch (f.kind) {
    case ValueKind::kInteger: {
      int64_t v;
      // Fail and Invalid do not return, so the failing cases cannot run on into the next one, and
      // v is used only after kOk.
      switch (ParseInteger(text, f.min, f.max, v)) {
        case ParseResult::kOk: break;
        case ParseResult::kOutOfRange: Fail(f, row, Excerpt(text) + " is out of range for " + f.type_name);
        case ParseResult::kInvalid: Invalid(f, row, text);
      }
      // A negative number keeps its two's complement bits, -1 being all ones, so it has to be cast
      // back to a signed type when read.
      cell = static_cast<uint64_t>(v);
      break;
    }
    case ValueKind::kFloat: {
      double v;
      switch (ParseFloat(text, v)) {
        case ParseResult::kOk: break;
        case ParseResult::kOutOfRange: Fail(f, row, Excerpt(text) + " is out of range for " + f.type_name);
        case ParseResult::kInvalid: Invalid(f, row, text);
      }
      // Keeps the bits of the double; a plain conversion to an integer would cut 1.5 down to 1.
      cell = std::bit_cast<uint64_t>(v);
      break;
    }
    case ValueKind::kBoolean: {
      bool v;
      if (!ParseBoolean(text, v)) Invalid(f, row, text);
      cell = v;
      break;
    }
    // Checked here but kept as text, so no digits are lost to rounding.
    case ValueKind::kDecimal:
      if (!IsDecimal(text)) Invalid(f, row, text);
      cell = OffsetOf(value);
      break;
    case ValueKind::kDate:
    case ValueKind::kTime:
    case ValueKind::kDateTime: {
      int64_t ms;
      const bool ok = f.kind == ValueKind::kDate   ? ParseDate(text, ms)
                      : f.kind == ValueKind::kTime ? ParseTime(text, ms)
                                                   : ParseDateTime(text, ms);
      if (!ok) Invalid(f, row, text);
      cell = static_cast<uint64_t>(ms);
      break;
    }
    case ValueKind::kBlob: {
      size_t bad;
      // bad counts from 0 and the message from 1, so 4 is reported as character 5. When bad is the
      // length of the text, no single character is at fault and the data merely stops too soon.
      if (!IsBase64(text, bad))
        Fail(f, row, bad < text.size() ? "invalid base64 data at character " + std::to_string(bad + 1)
                                       : std::string("base64 data ends in the middle of a byte"));
      cell = OffsetOf(value);
      break;
    }
    case ValueKind::kText:
      break;
  }
}

// Values of an in-place parse lie in the buffer; an empty one may be any
// empty text, and the buffer's own terminating NUL stands for it.
uint64_t RowReader::OffsetOf(const char* value) const {
  const char* begin = buffer_.data();
  // The end itself is included, because an empty value may point at the terminating NUL: in a
  // buffer of 1000 bytes that is offset 1000.
  if (value >= begin && value <= begin + buffer_.size()) return static_cast<uint64_t>(value - begin);
  if (*value == '\0') return buffer_.size();
  throw Exception(std::string_view("Data packet value outside the packet buffer"));
}


}  // namespace hr::packet
