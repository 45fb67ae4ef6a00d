// One field of a client dataset: its description and the value it has in the
// dataset's current record.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dataset/field_type.h"
#include "platform/text/text.h"

namespace hr {

class TClientDataSet;
namespace packet {
struct Packet;
}

// Fields belong to their dataset and live as long as the data they describe:
// a new load, ResetData and Close free them (as the platform does).
class TField {
 public:
  TField(const TClientDataSet& dataset, const packet::Packet& data, int index);
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  const String& FieldName() const;
  TFieldType DataType() const;
  int Index() const { return index_; }
  int Size() const;      // WIDTH of the packet, 0 when it gave none
  int Decimals() const;  // DECIMALS of the packet, 0 when it gave none
  bool Required() const;
  bool IsBlob() const;   // bin.hex: bytes, text or a picture

  // The value of the current record. Without a current record (an empty
  // dataset) every field reads as null.
  bool IsNull() const;

  // The value as text, by the platform's rules: null gives empty text,
  // integers their decimal text, r8 FloatToStr, fixed decimals their shortest
  // exact text ("12.5" for "12.50"), Booleans "True" or "False", dates
  // "yyyy-mm-dd", times "hh:nn:ss", date-times "yyyy-mm-dd hh:nn:ss"
  // (milliseconds are not shown), blobs their bytes read as ANSI text (UTF-16LE
  // for a WideText blob).
  String AsString() const;

  // Numbers of integer, floating-point, decimal and text fields (text must be
  // decimal); r8 and decimals are rounded. Null gives 0. Raises EConvertError
  // for other types, text that is no number and values out of range.
  int32_t AsInteger() const;
  int64_t AsLargeInt() const;
  // As AsLargeInt, without rounding; date and time fields give the platform's
  // date-time number (days since 1899-12-30, the time as the fraction).
  double AsFloat() const;
  // Boolean fields, and text fields holding "True" or "False" in any case.
  bool AsBoolean() const;

  // The bytes of a blob field (empty for null). Raises EConvertError for
  // other fields.
  std::string AsBytes() const;
  // Writes AsBytes to path, replacing the file; a failed write leaves any
  // earlier file whole and no partial file. Raises EConvertError for a field
  // that is no blob, EFileError when the file cannot be written.
  void SaveToFile(const String& path) const;

 private:
  bool Cell(uint64_t& cell) const;  // false when null
  std::string_view Text(uint64_t cell) const;
  [[noreturn]] void CannotReadAs(const char* type) const;

  const TClientDataSet& dataset_;
  const packet::Packet& data_;
  int index_;
};

}  // namespace hr
