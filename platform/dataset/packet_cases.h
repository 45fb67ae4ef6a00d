// Data packets of every shape the loader meets, and packets it must refuse
// with what it says: shared by the tests of the ways a packet is loaded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dataset/packet_fixture.h"

namespace hr::testing {

// Every field type, with a value and as a null.
inline constexpr std::string_view kAllTypes = R"(<?xml version="1.0" standalone="yes"?>
<DATAPACKET Version="2.0">
  <METADATA>
    <FIELDS>
      <FIELD attrname="S" fieldtype="string" WIDTH="20"/>
      <FIELD attrname="W" fieldtype="string.uni" WIDTH="40"/>
      <FIELD attrname="I1" fieldtype="i1"/>
      <FIELD attrname="I2" fieldtype="i2"/>
      <FIELD attrname="I4" fieldtype="i4"/>
      <FIELD attrname="I8" fieldtype="i8"/>
      <FIELD attrname="U1" fieldtype="ui1"/>
      <FIELD attrname="U2" fieldtype="ui2"/>
      <FIELD attrname="U4" fieldtype="ui4"/>
      <FIELD attrname="F" fieldtype="r8"/>
      <FIELD attrname="D" fieldtype="fixed" WIDTH="18" DECIMALS="4"/>
      <FIELD attrname="DF" fieldtype="fixedFMT" WIDTH="32" DECIMALS="8"/>
      <FIELD attrname="OK" fieldtype="boolean"/>
      <FIELD attrname="DT" fieldtype="date"/>
      <FIELD attrname="TM" fieldtype="time"/>
      <FIELD attrname="TS" fieldtype="dateTime"/>
      <FIELD attrname="SQ" fieldtype="SQLdateTime"/>
      <FIELD attrname="BLOB" fieldtype="bin.hex" SUBTYPE="Binary"/>
      <FIELD attrname="MEMO" fieldtype="bin.hex" SUBTYPE="Text"/>
      <FIELD attrname="WMEMO" fieldtype="bin.hex" SUBTYPE="WideText"/>
      <FIELD attrname="PIC" fieldtype="bin.hex" SUBTYPE="Graphics"/>
      <FIELD attrname="RAW" fieldtype="bin.hex" WIDTH="3"><PARAM Name="ORIGIN" Value="x"/></FIELD>
    </FIELDS>
    <PARAMS LCID="2052" DATASET_DELTA="1"/>
  </METADATA>
  <ROWDATA>
    <ROW S="Abc &amp; &#x4E2D;" W="&#x1F600;文" I1="-128" I2="32767" I4="-2147483648"
         I8="9223372036854775807" U1="255" U2="65535" U4="4294967295" F="1.5E-7" D="+0012.5000"
         DF="-0.25" OK="TRUE" DT="20240229" TM="13:05:07123" TS="20240131T13:05:07123"
         SQ="19991231T23:59:59" BLOB="Q0VMTAAB/v8=" MEMO="bWVtbyB0ZXh0" WMEMO="vVtXWw=="
         PIC="iVBORw==" RAW="AQID"/>
    <ROW RowState="4"/>
  </ROWDATA>
</DATAPACKET>)";

// Packets whose rows have every shape: plain, with markup between them,
// with references and white space in values, with text; the report row.
inline std::vector<std::string> PacketsOfEveryShape() {
  const std::string fields = R"(<FIELD attrname="N" fieldtype="i4"/><FIELD attrname="S" fieldtype="string"/>)"
                             R"(<FIELD attrname="B" fieldtype="bin.hex"/>)";
  std::string many;
  for (int i = 0; i < 300; ++i)
    many += "<ROW N=\"" + std::to_string(i) + "\" S=\"x&amp;" + std::string(static_cast<size_t>(i % 17), 'y') +
            "\"" + (i % 3 ? " B=\"QUJD\"" : "") + "/>" + (i % 5 ? "" : "\r\n  ");
  const std::string packets[] = {
      std::string(kAllTypes),
      std::string(kReportPacket),
      MakePacket(fields, many),
      // Markup that may hold a "<" where a piece could end, and rows with
      // children, text and a raw ">" in a value.
      MakePacket(fields, R"(<ROW N="1"/><!-- <ROW N="9"/> --><ROW N="2" S="a>b"/>)"
                         R"(<![CDATA[ <ROW N="8"/> ]]><?pi <ROW N="7"/> ?><ROW N="3"><X><ROW N="6"/></X></ROW>text)"
                         R"(<ROW S="&lt;ROW N=&quot;5&quot;/&gt;" N="4"/>)"),
      MakePacket(fields, "\n  <ROW N=\"1\"/>\n"),
      // Values as the parser reads them: references, odd ones too, white
      // space, quotes; rows with text.
      MakePacket(fields, R"(<ROW N="&#49;&#x32;" S="a&#0;b"/><ROW S="&#x;&#;&#X41;&#65&amp&ampx;&unknown;&am;&"/>)"
                         R"(<ROW S="&#xFFFFFFFFF;&#1114112;&#x10FFFF;&#128512;&#x4E2D;&#233;&#x7F;&#x80;"/>)"
                         "<ROW S=\"a\r\nb\rc\nd\te  \r\r\n\"/>"
                         R"(<ROW S='&lt;&gt;&quot;&apos;"' N = '3' RowState="4"/><ROW S="'&#38;amp;" B="QU&#74;D"/>)"
                         R"(<ROW N="5">text &amp; more</ROW ><ROW N="6"></ROW>)"),
  };
  // Rows read and changed before what is not plain, which the parse of the
  // whole document then reads as they came; a row's text that a segment's
  // cut falls in.
  const std::string values = packets[5].substr(0, packets[5].rfind("</ROWDATA>"));
  const std::string changed_first = values + "<!-- --><ROW N=\"9\"/></ROWDATA></DATAPACKET>";
  const std::string cut_in_text = MakePacket(fields, R"(<ROW N="1"/><ROW N="2">a/> </ROW><ROW N="3"/>)");
  std::string spaced = packets[4];
  spaced.replace(spaced.rfind("</ROWDATA>"), std::string::npos, "</ROWDATA >\n</DATAPACKET\t>\r\n");
  return {packets[0], packets[1], packets[2], packets[3], spaced, packets[5], changed_first, cut_in_text};
}

// A packet to refuse, and what the message holds.
struct RefusedPacket {
  std::string packet;
  const char* message;
};

// Rows refused after rows that are read: what a reading in pieces meets
// where it has read rows before.
inline std::vector<RefusedPacket> RowsRefusedInPieces() {
  struct Case {
    std::string rows;
    const char* message;
    std::string fields = R"(<FIELD attrname="A" fieldtype="i4"/>)";
  } cases[] = {
      {R"(<ROW A="1"/><ROW A="2"/><ROW A="x"/>)", "Row 3, field 'A': 'x' is not a valid i4 value"},
      {R"(<ROW A="1"/><ROW A="2"/><ROW B="3"/>)", "Row 3: attribute 'B' is not a declared field"},
      {R"(<ROW A="1"/><ROW A="2"/><RECORD/>)", "Unexpected element 'RECORD' in ROWDATA"},
      {R"(<ROW A="1"/><ROW A="2"/><!DOCTYPE x>)", "document type declaration"},
      {R"(<ROW A="1"/><ROW A="2)", "Malformed data packet"},
      {R"(<ROW A="1"/><ROW A="2"></ROWDATA><ROWDATA><ROW A="3"/>)", "Malformed data packet"},
      {R"(<ROW A="1"/><!-- <ROW A="2"/>)", "Malformed data packet"},
      // Rows that end inside a tag, where a piece ends.
      {R"(<ROW A="1"/>x</)", "Malformed data packet"},
      {R"(<ROW A="1"/>x</<ROW A="2"/><ROW A="3"/>)", "Malformed data packet"},
      {R"(<ROW A="1"/><ROW A="2"/>  ml versi<)", "Malformed data packet"},
      {R"(<ROW A="1"/><ROW A="2"/><>)", "Malformed data packet"},
      // The parser would take it for the end of the text.
      {std::string("<ROW A=\"1\"/>\0<ROW A=\"2\"/>", 25), "Malformed data packet"},
      {std::string("<ROW A=\"1\"/><ROW A=\"2\">x\0y</ROW>", 32), "Malformed data packet"},
      {R"(<ROW A="1"/><ROW A="2" A="3"/>)", "Row 2, field 'A': given twice"},
      // Declared, but no names to the parser.
      {R"(<ROW A="1"/><ROW A$="2"/>)", "Malformed data packet", R"(<FIELD attrname="A" fieldtype="i4"/><FIELD attrname="A$" fieldtype="i4"/>)"},
      {R"(<ROW A="1"/><ROW -A="2"/>)", "Malformed data packet", R"(<FIELD attrname="A" fieldtype="i4"/><FIELD attrname="-A" fieldtype="i4"/>)"},
  };
  std::vector<RefusedPacket> packets;
  for (const Case& c : cases) packets.push_back({MakePacket(c.fields, c.rows), c.message});
  return packets;
}

// Packets broken in every part: document, frame, fields, values, encoding.
inline std::vector<RefusedPacket> BadPackets() {
  const std::string i4 = R"(<FIELD attrname="A" fieldtype="i4"/>)";
  // The bad value stands in the second row, after a row of nulls.
  auto one = [](const char* type, const char* value) {
    return MakePacket(std::string(R"(<FIELD attrname="A" fieldtype=")") + type + "\"/>",
                      std::string("<ROW/><ROW A=\"") + value + "\"/>");
  };
  const std::string whole = MakePacket(i4, R"(<ROW A="1"/>)");
  return {
      {"", "Malformed data packet"},
      {whole.substr(0, whole.size() - 5), "Malformed data packet"},
      {"<DATAPACKET><ROWDATA></DATAPACKET>", "Malformed data packet"},
      {"<!DOCTYPE DATAPACKET [<!ENTITY x \"y\">]>" + MakePacket(i4, "", ""), "DOCTYPE"},
      {MakePacket(i4, "", "") + "<DATAPACKET/>", "more than one root element"},
      {"<PACKET/>", "Not a data packet: the root element is 'PACKET'"},
      {"<DATAPACKET><ROWDATA/></DATAPACKET>", "no METADATA"},
      {"<DATAPACKET><METADATA/></DATAPACKET>", "no METADATA/FIELDS"},
      {MakePacket("", ""), "declares no fields"},
      {MakePacket(i4 + R"(<FIELD fieldtype="i4"/>)", ""), "Field 2 of the data packet has no attrname"},
      {MakePacket(R"(<FIELD attrname="A"/>)", ""), "Field 'A': no fieldtype"},
      {MakePacket(R"(<FIELD attrname="A" fieldtype="money"/>)", ""), "Field 'A': unknown field type 'money'"},
      {MakePacket(R"(<FIELD attrname="A" fieldtype="nested"><FIELDS/></FIELD>)", ""), "nested datasets are not supported"},
      {MakePacket(R"(<FIELD attrname="A" fieldtype="string" WIDTH="wide"/>)", ""), "WIDTH 'wide' is not a valid count"},
      {MakePacket(i4 + R"(<FIELD attrname="a" fieldtype="i4"/>)", ""), "Duplicate field name 'a'"},
      {MakePacket(i4, R"(<ROW A="1"/><ROW B="2"/>)"), "Row 2: attribute 'B' is not a declared field"},
      {MakePacket(i4, R"(<ROW A="1" A="2"/>)"), "Row 1, field 'A': given twice"},
      {MakePacket(i4, R"(<ROW A="1"/><RECORD A="2"/>)"), "Unexpected element 'RECORD' in ROWDATA"},
      {one("i4", "abc"), "Row 2, field 'A': 'abc' is not a valid i4 value"},
      {one("i4", " 1"), "Row 2, field 'A': ' 1' is not a valid i4 value"},
      {one("i4", ""), "Row 2, field 'A': '' is not a valid i4 value"},
      {one("i4", "2147483648"), "Row 2, field 'A': 2147483648 is out of range for i4"},
      {one("i2", "-32769"), "out of range for i2"},
      {one("i1", "128"), "out of range for i1"},
      {one("ui1", "-1"), "out of range for ui1"},
      {one("ui4", "4294967296"), "out of range for ui4"},
      {one("i8", "9223372036854775808"), "out of range for i8"},
      {one("r8", "1e999"), "out of range for r8"},
      {one("r8", "1,5"), "'1,5' is not a valid r8 value"},
      {one("fixed", "1.2.3"), "'1.2.3' is not a valid fixed value"},
      {one("fixed", "1e5"), "not a valid fixed value"},
      {one("boolean", "yes"), "'yes' is not a valid boolean value"},
      {one("date", "20230229"), "'20230229' is not a valid date value (yyyymmdd)"},
      {one("date", "2024-01-31"), "not a valid date value"},
      {one("date", "20241301"), "not a valid date value"},
      {one("time", "24:00:00"), "not a valid time value"},
      {one("time", "12:60:00"), "not a valid time value"},
      {one("time", "12:00:0012"), "not a valid time value"},
      {one("dateTime", "20240131 13:05:07"), "not a valid dateTime value"},
      {one("SQLdateTime", "20240131T13:05"), "not a valid SQLdateTime value"},
      {one("bin.hex", "QUJD@"), "Row 2, field 'A': invalid base64 data at character 5"},
      {one("bin.hex", "QUJDR="), "invalid base64 data at character 6"},
      {one("bin.hex", "QQ==QQ=="), "invalid base64 data at character 5"},
      {one("bin.hex", "QUJDR"), "base64 data ends in the middle of a byte"},
      {MakePacket(i4, "", R"(<?xml version="1.0" encoding="x-no-such-code"?>)"),
       "Unsupported data packet encoding 'x-no-such-code'"},
  };
}

}  // namespace hr::testing
