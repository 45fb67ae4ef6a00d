/*
 * Reads one column at the dataset's current row and converts the value to the type asked for. Cell
 * finds the 64-bit cell or reports a null; integers, booleans and times lie in it as numbers, a
 * float as its bit pattern, while for text, decimals and blobs Text finds the characters it stands
 * for. The conversions then branch on the field's kind: a null gives zero, false or an empty
 * value, and a kind or text that does not fit raises EConvertError.
 */
#include "platform/dataset/field.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "platform/base64/base64.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/packet.h"
#include "platform/dataset/packet_values.h"
#include "platform/dataset/value_text.h"
#include "platform/failure/failure.h"
#include "platform/fs/fs.h"
#include "platform/variant/variant.h"

namespace hr {

using packet::ValueKind;

namespace {

[[noreturn]] void NotA(const String& field, std::string_view text, const char* type) {
  throw EConvertError("Field '" + ToUtf8(field) + "': '" + packet::Excerpt(text) + "' is not a valid " + type +
                      " value");
}

// Rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3. The range test is written as a
// negation so that NaN, which fails every comparison, is refused too; llround has no defined
// answer for it.
int64_t Rounded(double value, const String& field) {
  // -2^63 is the least int64; 2^63, the first double past the range, is not.
  if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
    throw EConvertError("Value " + ToUtf8(FloatToStr(value)) + " of field '" + ToUtf8(field) +
                        "' is out of the range of LargeInt");
  return std::llround(value);
}

}  // namespace

// Keeps references only, so the dataset and the packet must outlive the field. TClientDataSet sees
// to it by dropping its fields before their packet.
TField::TField(const TClientDataSet& dataset, const packet::Packet& data, int index)
    : dataset_(dataset), data_(data), index_(index) {}

const String& TField::FieldName() const { return data_.fields[index_].name; }
TFieldType TField::DataType() const { return data_.fields[index_].type; }
int TField::Size() const { return data_.fields[index_].width; }
int TField::Decimals() const { return data_.fields[index_].decimals; }
bool TField::Required() const { return data_.fields[index_].required; }
bool TField::IsBlob() const { return data_.fields[index_].kind == ValueKind::kBlob; }

// Answers false for a null, be it for want of a current record or of a value in it. cell is then
// left unset, so a caller must test the answer before using it. RecNo counts from 1 and the
// columns from 0: record 3 is row 2.
bool TField::Cell(uint64_t& cell) const {
  const int rec = dataset_.RecNo();
  if (rec <= 0) return false;
  const packet::Column& column = data_.columns[index_];
  const auto row = static_cast<size_t>(rec - 1);
  if (!column.present[row]) return false;
  cell = column.cells[row];
  return true;
}

std::string_view TField::Text(uint64_t cell) const { return data_.TextAt(cell); }

void TField::CannotReadAs(const char* type) const {
  throw EConvertError("Cannot access field '" + ToUtf8(FieldName()) + "' as type " + type);
}

bool TField::IsNull() const {
  uint64_t cell;
  return !Cell(cell);
}

String TField::AsString() const {
  uint64_t cell;
  if (!Cell(cell)) return String();
  switch (data_.fields[index_].kind) {
    case ValueKind::kText: return FromUtf8(Text(cell));
    case ValueKind::kBlob: {
      const std::string bytes = Base64Decode(Text(cell));
      // The decoded bytes carry no encoding of their own, so the field type decides: UTF-16 for a
      // wide memo, the ANSI code page for the other blobs.
      return DataType() == ftWideMemo ? Decode(bytes, "UTF-16LE") : FromAnsi(bytes);
    }
    default: {
      packet::ValueScratch scratch;
      const std::string_view text = packet::ValueUtf8(data_, static_cast<size_t>(index_), cell, scratch);
      return String(text.begin(), text.end());  // ASCII
    }
  }
}

int64_t TField::AsLargeInt() const {
  uint64_t cell;
  if (!Cell(cell)) return 0;
  switch (data_.fields[index_].kind) {
    case ValueKind::kInteger: return static_cast<int64_t>(cell);
    case ValueKind::kFloat:
    // A decimal goes through a double, which holds every whole number only up to 2^53, so longer
    // ones may come out rounded.
    case ValueKind::kDecimal: return Rounded(AsFloat(), FieldName());
    case ValueKind::kText: {
      int64_t v;
      // Text is parsed over the whole 64-bit range; AsInteger narrows the result afterwards.
      if (packet::ParseInteger(Text(cell), INT64_MIN, INT64_MAX, v) != packet::ParseResult::kOk)
        NotA(FieldName(), Text(cell), "integer");
      return v;
    }
    default: CannotReadAs("LargeInt");
  }
}

int32_t TField::AsInteger() const {
  const int64_t v = AsLargeInt();
  // 5000000000 gets through AsLargeInt but exceeds 2147483647, so it is refused here rather than
  // cut to its low 32 bits.
  if (v < INT32_MIN || v > INT32_MAX)
    throw EConvertError("Value " + std::to_string(v) + " of field '" + ToUtf8(FieldName()) +
                        "' is out of the range of Integer");
  return static_cast<int32_t>(v);
}

double TField::AsFloat() const {
  uint64_t cell;
  if (!Cell(cell)) return 0;
  double v;
  switch (data_.fields[index_].kind) {
    case ValueKind::kInteger: return static_cast<double>(static_cast<int64_t>(cell));
    // The cell holds the double's own bits; a numeric cast would turn them into a meaningless
    // large number.
    case ValueKind::kFloat: return std::bit_cast<double>(cell);
    case ValueKind::kDate:
    case ValueKind::kTime:
    case ValueKind::kDateTime: return packet::ToDateTimeValue(static_cast<int64_t>(cell));
    case ValueKind::kDecimal: {
      // from_chars takes no "+"; the packet check let one through.
      std::string_view text = Text(cell);
      if (!text.empty() && text[0] == '+') text.remove_prefix(1);
      // The message quotes the text as stored, with the sign that was dropped for parsing.
      if (packet::ParseFloat(text, v) != packet::ParseResult::kOk) NotA(FieldName(), Text(cell), "floating-point");
      return v;
    }
    case ValueKind::kText:
      if (packet::ParseFloat(Text(cell), v) != packet::ParseResult::kOk) NotA(FieldName(), Text(cell), "floating-point");
      return v;
    default: CannotReadAs("Float");
  }
}

bool TField::AsBoolean() const {
  uint64_t cell;
  // The null test comes before the kind, so a null answers false even in a field that cannot be
  // read as Boolean. The numeric reads do the same with 0.
  if (!Cell(cell)) return false;
  switch (data_.fields[index_].kind) {
    case ValueKind::kBoolean: return cell != 0;
    case ValueKind::kText: {
      bool v;
      if (!packet::ParseBoolean(Text(cell), v)) NotA(FieldName(), Text(cell), "Boolean");
      return v;
    }
    default: CannotReadAs("Boolean");
  }
}

std::string TField::AsBytes() const {
  // Here the kind is tested first, so a field that is no blob is refused even when its value is
  // null.
  if (!IsBlob()) CannotReadAs("Bytes");
  uint64_t cell;
  return Cell(cell) ? Base64Decode(Text(cell)) : std::string();
}

void TField::SaveToFile(const String& path) const {
  if (!IsBlob()) throw EConvertError("Field '" + ToUtf8(FieldName()) + "' is not a blob field");
  // The blob is decoded in full before the write begins, so a failure to decode leaves an existing
  // file as it was. A null blob writes an empty file.
  WriteFileAtomic(path, AsBytes());
}

}  // namespace hr
