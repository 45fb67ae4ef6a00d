// Small hand-written data packets for the dataset tests.
#pragma once

#include <string>
#include <string_view>

#include "platform/dataset/packet.h"

namespace hr::testing {

inline constexpr std::string_view kDeclaration = R"(<?xml version="1.0" standalone="yes"?>)";

// A packet with the given FIELD elements and ROW elements.
inline std::string MakePacket(std::string_view fields, std::string_view rows,
                              std::string_view declaration = kDeclaration) {
  std::string p(declaration);
  p += R"(<DATAPACKET Version="2.0"><METADATA><FIELDS>)";
  p += fields;
  p += R"(</FIELDS><PARAMS LCID="2052"/></METADATA><ROWDATA>)";
  p += rows;
  p += "</ROWDATA></DATAPACKET>";
  return p;
}

// The report row as the server answers it: a name with blanks around it and a
// template document of eight bytes, a NUL among them.
inline constexpr std::string_view kReportPacket =
    R"(<?xml version="1.0" standalone="yes"?>  <DATAPACKET Version="2.0"><METADATA><FIELDS>)"
    R"(<FIELD attrname="RPT_ID" fieldtype="i4" required="true"/>)"
    R"(<FIELD attrname="RPT_NAME" fieldtype="string" WIDTH="100"/>)"
    R"(<FIELD attrname="CLL_FILE" fieldtype="bin.hex" SUBTYPE="Binary"/>)"
    R"(<FIELD attrname="RPT_CLASS" fieldtype="string" WIDTH="20"/>)"
    R"(<FIELD attrname="RPT_TYPE" fieldtype="i2"/>)"
    R"(</FIELDS><PARAMS CHANGE_LOG="1 0 4" LCID="2052"/></METADATA><ROWDATA>)"
    R"(<ROW RowState="4" RPT_ID="7" RPT_NAME="  Monthly &#x6708;&#x62A5; " CLL_FILE="Q0VM&#13;&#10;TAAB/v8=" RPT_TYPE="1"/>)"
    "</ROWDATA></DATAPACKET>\r\n";
// Every cell of a loaded packet as text, row by row: what a load must get
// right however it parsed the rows.
inline std::string Cells(const packet::Packet& p) {
  std::string out;
  for (size_t r = 0; r < p.row_count; ++r) {
    for (size_t f = 0; f < p.fields.size(); ++f) {
      const packet::Column& c = p.columns[f];
      const packet::ValueKind kind = p.fields[f].kind;
      if (!c.present[r]) out += "-";
      else if (kind == packet::ValueKind::kText || kind == packet::ValueKind::kDecimal || kind == packet::ValueKind::kBlob)
        out.append("'").append(p.TextAt(c.cells[r])).append("'");
      else out += std::to_string(c.cells[r]);
      out += ",";
    }
    out += "\n";
  }
  return out;
}

inline constexpr std::string_view kReportTemplate("CELL\0\x01\xFE\xFF", 8);

}  // namespace hr::testing
