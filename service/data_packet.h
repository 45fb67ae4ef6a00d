// The XML data packet the client's in-memory dataset loads.
//
// <?xml version="1.0" encoding="UTF-8" standalone="yes"?>
// <DATAPACKET Version="2.0"><METADATA><FIELDS>
//   <FIELD attrname="RPT_ID" fieldtype="i4"/> ...
// </FIELDS><PARAMS/></METADATA><ROWDATA><ROW RPT_ID="7" .../></ROWDATA></DATAPACKET>
//
// Values are pure ASCII: every other character is a numeric character
// reference. Field names are the database's own in UTF-8 where XML lets them
// stand as attribute names (references cannot stand there). A NULL value is a
// missing attribute.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/failure/failure.h"

namespace hr {

// The answer would pass the size the service allows.
class AnswerTooLarge : public Exception {
 public:
  using Exception::Exception;
};

// Steps the prepared statement to its end and writes its rows as a packet.
// Field types follow the values: only integers give i4 (i8 when one leaves the
// 32-bit range), integers and reals r8, only blobs bin.hex (SUBTYPE Binary,
// values in base64), anything else string with WIDTH the longest value in
// UTF-8 bytes. A column without values takes its type from its declared type.
// Column names keep every character that can stand in an XML name, others
// become "_" ("count(*)" gives "count___", "姓名" stays), and names repeated
// without regard to case get a suffix ("_2"), since the dataset's field names
// are case-blind. Raises SqliteError when a step fails and AnswerTooLarge as
// soon as the packet would pass max_bytes.
std::string BuildDataPacket(sqlite3* db, sqlite3_stmt* stmt, size_t max_bytes);

// A packet with one text field and one row holding text.
std::string OneValuePacket(std::string_view field, std::string_view text);

}  // namespace hr
