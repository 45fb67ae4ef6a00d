// The halves of reading a parsed packet, used by LoadPacket: the field
// descriptions, and the rows in runs that may be read side by side.
#pragma once

#include <pugixml.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dataset/packet.h"
#include "platform/markup/plain_tags.h"

namespace hr::packet {

// What a packet needs: attribute values with their character references and
// white-space rules. A DOCTYPE is parsed only so that it can be refused.
constexpr unsigned kParseOptions =
    pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_eol | pugi::parse_doctype;

using markup::IsXmlSpace;

// "Malformed data packet: " with what the parse found and where, base being
// the offset in the packet of the text that was parsed.
[[noreturn]] void RaiseMalformed(const pugi::xml_parse_result& parsed, size_t base);
[[noreturn]] void RaiseMalformed(std::string_view what, size_t offset);

// The FIELD descriptions of METADATA/FIELDS.
std::vector<FieldDesc> ReadFields(pugi::xml_node fields);

// Where the rows of a packet of the usual shape lie: the content of its first
// ROWDATA element, which the packet ends right after.
struct RowSpan {
  size_t name;   // offset of "ROWDATA" in its start tag
  size_t begin;  // after the start tag
  size_t end;    // at the close tag
};

// The frame of a packet of the usual shape (everything but its rows, parsed
// on its own: DATAPACKET with METADATA and an empty ROWDATA last in it), read
// as the load reads it: where the rows lie, and the fields into fields.
// nullopt for a packet of another shape, which the parse of the whole
// document reads; raises what is wrong with a field list.
std::optional<RowSpan> ReadFrame(std::string_view bytes, std::vector<FieldDesc>& fields);

// Rows read one after another, column by column.
struct RowRun {
  std::vector<Column> columns;  // one per field
  size_t count = 0;
};

// A row that cannot be taken: its index in the run that read it and what is
// wrong. Raised by RowReader; the load turns it into its message once it
// knows how many rows came before the run.
struct RowError {
  size_t row;
  std::string what;  // after "Row N"
};
[[noreturn]] void RaiseRowError(const RowError& error, size_t rows_before);

// Fills a run from ROW elements: the children of ROWDATA parsed as one
// document, or plain rows read where they lie. The attribute values lie in
// packet.buffer, whose fields are read already; a reader changes only the
// bytes of its own rows there, so readers of different runs may work at once.
class RowReader {
 public:
  // Rows appended to run, its columns grown as they come.
  RowReader(const Packet& packet, RowRun& run);
  // Exactly rows rows, counted before, into columns from first_row on: the
  // columns have room for them, and are written nowhere else by this reader,
  // so readers of other rows may fill the same columns at once. Those rows
  // start as nulls. The packet's fields, and buffer, where its bytes lie
  // (the room they are appended to, for a packet still arriving; the
  // offsets count from its start), of which this reader looks only at its
  // own rows.
  RowReader(const std::vector<FieldDesc>& fields, std::string_view buffer, std::vector<Column>& columns,
            size_t first_row, size_t rows);

  // Reads the ROW elements among first and the siblings after it; text
  // between them is not looked at.
  void Read(pugi::xml_node first);
  // Reads the rows of data[begin, end) where they lie, without the parser,
  // as long as they are plain ROW elements and white space (plain_rows.cpp):
  // true when all of them are, false where it met something else, with the
  // rows before read. What it takes, it takes as the parse of the whole
  // document takes the same bytes; what it raises, that parse would refuse.
  // For rows counted before only; data[end] must be a "<".
  bool ReadPlain(char* data, size_t begin, size_t end);
  // Once every row is known to be plain: reads in place the values that
  // ReadPlain left as they came, if any.
  bool Unread() const { return !unread_.empty(); }
  void Finish(char* data) const;
  // Or else puts back the bytes ReadPlain changed, so that the rows can be
  // parsed as they came.
  void Undo(char* data) const;
  size_t Rows() const { return count_; }

 private:
  static constexpr size_t kNoField = static_cast<size_t>(-1);
  void MakeRoom(size_t rows);
  void ReadRow(pugi::xml_node row, size_t index);
  size_t ReadPlainRow(char* data, size_t at, size_t end, size_t index);
  // The field an attribute of row index gives (next is the field after the
  // one before); kNoField for one that is passed over. Raises RowError for
  // one that is no declared field.
  size_t FieldOf(std::string_view name, size_t next, size_t index) const;
  // text is the value, value where it lies in the buffer, NUL-terminated
  // there (text itself, but for a value read before it is read in place).
  void Store(size_t field, size_t row, std::string_view text, const char* value);
  uint64_t OffsetOf(const char* value) const;

  const std::vector<FieldDesc>& fields_;
  const std::string_view buffer_;  // where the values' offsets count from
  std::vector<Column>& columns_;
  RowRun* run_;       // the run that grows; none for rows counted before
  size_t first_row_;  // of columns_ where these rows start
  size_t room_;       // rows there is room for
  size_t count_ = 0;  // rows read
  // What ReadPlain changed: the bytes from begin_ to written_end_, where it
  // wrote a NUL in place of each closing '"' of a value that reads as it
  // stands. The values that do not (references, white space, or quoted with
  // '\''), it leaves for Finish: their offsets.
  size_t begin_ = 0, written_end_ = 0;
  std::vector<size_t> unread_;
  std::string scratch_;  // an unread value, read apart
  std::unordered_map<std::string_view, size_t> by_name_;
};

// The rows of [begin, end) in packet.buffer (the content of ROWDATA) read
// where they lie into packet.columns and packet.row_count, on several threads
// when there is enough of them. Only rows of the plain shape are read so:
// white space and ROW elements that the scan of plain entries would take,
// checked as they are read. False, with packet.buffer as it came, for rows of
// any other shape.
bool ReadPlainRows(Packet& packet, size_t begin, size_t end, const LoadOptions& options);

}  // namespace hr::packet
