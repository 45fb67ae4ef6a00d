// The data types a dataset field can have, as the packet's METADATA declares them.
#pragma once

namespace hr {

enum TFieldType {
  ftString,      // "string": 8-bit text
  ftWideString,  // "string.uni"
  ftShortint,    // "i1"
  ftSmallint,    // "i2"
  ftInteger,     // "i4"
  ftLargeint,    // "i8"
  ftByte,        // "ui1"
  ftWord,        // "ui2"
  ftLongWord,    // "ui4"
  ftFloat,       // "r8"
  ftBCD,         // "fixed"
  ftFMTBcd,      // "fixedFMT"
  ftBoolean,     // "boolean"
  ftDate,        // "date"
  ftTime,        // "time"
  ftDateTime,    // "dateTime"
  ftTimeStamp,   // "SQLdateTime"
  ftBytes,       // "bin.hex" without SUBTYPE
  ftBlob,        // "bin.hex" SUBTYPE="Binary" and subtypes not listed here
  ftMemo,        // "bin.hex" SUBTYPE="Text"
  ftWideMemo,    // "bin.hex" SUBTYPE="WideText"
  ftGraphic,     // "bin.hex" SUBTYPE="Graphics"
};

}  // namespace hr
