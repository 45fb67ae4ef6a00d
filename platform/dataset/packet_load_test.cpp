// Loading data packets: every field type and value form, encodings, and the
// packets that must be refused.
#include <gtest/gtest.h>

#include <limits>

#include "platform/dataset/client_dataset.h"
#include "platform/dataset/packet.h"
#include "platform/dataset/packet_fixture.h"
#include "platform/failure/failure.h"

namespace hr {
namespace {

using testing::MakePacket;

// One field of type fieldtype (with extra FIELD attributes) holding value.
String OneValue(std::string_view fieldtype, std::string_view value, std::string_view extra = "") {
  TClientDataSet ds;
  ds.LoadFromPacket(MakePacket(std::string(R"(<FIELD attrname="V" fieldtype=")") + std::string(fieldtype) + "\" " +
                                   std::string(extra) + "/>",
                               std::string("<ROW V=\"") + std::string(value) + "\"/>"));
  return ds.Fields(0).AsString();
}

constexpr std::string_view kAllTypes = R"(<?xml version="1.0" standalone="yes"?>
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

TEST(PacketLoad, EveryFieldTypeReadsAsTextAndNull) {
  struct Case {
    const char16_t* name;
    TFieldType type;
    const char16_t* text;
  } cases[] = {
      {u"S", ftString, u"Abc & 中"},
      {u"W", ftWideString, u"\U0001F600文"},
      {u"I1", ftShortint, u"-128"},
      {u"I2", ftSmallint, u"32767"},
      {u"I4", ftInteger, u"-2147483648"},
      {u"I8", ftLargeint, u"9223372036854775807"},
      {u"U1", ftByte, u"255"},
      {u"U2", ftWord, u"65535"},
      {u"U4", ftLongWord, u"4294967295"},
      {u"F", ftFloat, u"1.5E-7"},
      {u"D", ftBCD, u"12.5"},
      {u"DF", ftFMTBcd, u"-0.25"},
      {u"OK", ftBoolean, u"True"},
      {u"DT", ftDate, u"2024-02-29"},
      {u"TM", ftTime, u"13:05:07"},
      {u"TS", ftDateTime, u"2024-01-31 13:05:07"},
      {u"SQ", ftTimeStamp, u"1999-12-31 23:59:59"},
      {u"BLOB", ftBlob, nullptr},
      {u"MEMO", ftMemo, u"memo text"},
      {u"WMEMO", ftWideMemo, u"宽字"},
      {u"PIC", ftGraphic, nullptr},
      {u"RAW", ftBytes, nullptr},
  };
  TClientDataSet ds;
  ds.LoadFromPacket(std::string(kAllTypes));
  ASSERT_EQ(ds.FieldCount(), static_cast<int>(std::size(cases)));
  ASSERT_EQ(ds.RecordCount(), 2);
  for (const Case& c : cases) {
    const TField& f = ds.FieldByName(c.name);
    EXPECT_EQ(f.DataType(), c.type) << ToUtf8(c.name);
    EXPECT_FALSE(f.IsNull()) << ToUtf8(c.name);
    if (c.text) {
      EXPECT_EQ(f.AsString(), c.text) << ToUtf8(c.name);
    }
  }
  EXPECT_EQ(ds.FieldByName(u"BLOB").AsBytes(), std::string_view("CELL\0\x01\xFE\xFF", 8));
  EXPECT_EQ(ds.FieldByName(u"PIC").AsBytes(), "\x89PNG");
  EXPECT_EQ(ds.FieldByName(u"RAW").AsBytes(), "\x01\x02\x03");
  EXPECT_EQ(ds.FieldByName(u"D").Size(), 18);
  EXPECT_EQ(ds.FieldByName(u"D").Decimals(), 4);

  ds.Next();
  for (const Case& c : cases) {
    const TField& f = ds.FieldByName(c.name);
    EXPECT_TRUE(f.IsNull()) << ToUtf8(c.name);
    EXPECT_EQ(f.AsString(), u"") << ToUtf8(c.name);
  }
  EXPECT_EQ(ds.FieldByName(u"BLOB").AsBytes(), "");
}

TEST(PacketLoad, ValueFormsAndTheirText) {
  struct Case {
    const char* type;
    const char* value;
    const char16_t* text;
  } cases[] = {
      {"boolean", "false", u"False"},
      {"boolean", "1", u"True"},
      {"boolean", "0", u"False"},
      {"i4", "-0", u"0"},
      {"r8", "-2.5", u"-2.5"},
      {"r8", "1e20", u"1E20"},
      {"r8", "0.1", u"0.1"},
      {"fixed", "-0.0", u"0"},
      {"fixed", "5.", u"5"},
      {"fixed", ".50", u"0.5"},
      {"fixed", "123456789012345678.1234", u"123456789012345678.1234"},
      {"time", "00:00:00", u"00:00:00"},
      {"dateTime", "20240131T13:05:07", u"2024-01-31 13:05:07"},
      {"dateTime", "00010101T00:00:00000", u"0001-01-01 00:00:00"},
      {"date", "18991229", u"1899-12-29"},
      {"date", "20000229", u"2000-02-29"},
      // Present but empty is empty text, not null.
      {"string", "", u""},
      // Character references survive the attribute's white-space rule; a raw
      // tab or line break becomes a blank as XML says.
      {"string", "a&#10;b&#9;c", u"a\nb\tc"},
      {"string", "a\tb\r\nc", u"a b c"},
      {"string", "&lt;&gt;&quot;&apos;&amp;amp;", u"<>\"'&amp;"},
      {"bin.hex", "YWJj\r\n ZA", u"abcd"},
  };
  for (const Case& c : cases) EXPECT_EQ(OneValue(c.type, c.value), c.text) << c.type << " " << c.value;
}

TEST(PacketLoad, DeclaredEncodingDecidesHowBytesBecomeText) {
  struct Case {
    const char* encoding;
    const char* value;
    const char16_t* text;
  } cases[] = {
      {"GBK", "\xD6\xD0\xCE\xC4", u"中文"},
      {"gb2312", "\xD6\xD0\xCE\xC4", u"中文"},
      {"CP936", "\xD6\xD0\xCE\xC4", u"中文"},
      {"GBK", "&#x4E2D;\xCE\xC4", u"中文"},  // a reference is Unicode whatever the encoding
      {"windows-1252", "\x80\xE9", u"€é"},
      {"ISO-8859-1", "\xE9", u"é"},
      {"utf-8", "\xE4\xB8\xAD", u"中"},
  };
  for (const Case& c : cases) {
    const std::string decl = std::string(R"(<?xml version="1.0" encoding=")") + c.encoding + R"(" standalone="yes"?>)";
    TClientDataSet ds;
    ds.LoadFromPacket(MakePacket(R"(<FIELD attrname="V" fieldtype="string" WIDTH="10"/>)",
                                 std::string("<ROW V=\"") + c.value + "\"/>", decl));
    EXPECT_EQ(ds.Fields(0).AsString(), c.text) << c.encoding;
  }
}

TEST(PacketLoad, LargePacketInAnotherCodePageKeepsEveryCharacter) {
  // Over a megabyte, so that the conversion to UTF-8 runs in more than one piece.
  std::string gbk_text;
  String text;
  for (int i = 0; i < 100; ++i) {
    gbk_text += "\xD6\xD0\xCE\xC4";
    text += u"中文";
  }
  std::string rows;
  constexpr int kRows = 6000;
  for (int i = 0; i < kRows; ++i) rows += "<ROW N=\"" + std::to_string(i) + "\" V=\"" + gbk_text + "\"/>\n";
  // Shifted by one byte as well, so that a cut through a character cannot hide.
  for (const char* decl : {R"(<?xml version="1.0" encoding="GBK"?>)", R"(<?xml version="1.0"  encoding="GBK"?>)"}) {
    TClientDataSet ds;
    ds.LoadFromPacket(
        MakePacket(R"(<FIELD attrname="N" fieldtype="i4"/><FIELD attrname="V" fieldtype="string"/>)", rows, decl));
    ASSERT_EQ(ds.RecordCount(), kRows);
    int n = 0;
    for (ds.First(); !ds.Eof(); ds.Next(), ++n) {
      ASSERT_EQ(ds.Fields(0).AsInteger(), n);
      ASSERT_EQ(ds.Fields(1).AsString(), text) << "row " << n + 1;
    }
  }
}

TEST(PacketLoad, ByteOrderMarksAndDecodedText) {
  const std::string body = MakePacket(R"(<FIELD attrname="V" fieldtype="string.uni" WIDTH="10"/>)",
                                      "<ROW V=\"中\"/>", R"(<?xml version="1.0" encoding="GBK"?>)");
  const String text = FromUtf8(body);
  TClientDataSet ds;

  // Text that is decoded already keeps its characters although it still says GBK.
  ds.LoadFromPacketText(text);
  EXPECT_EQ(ds.Fields(0).AsString(), u"中");

  std::string utf16 = "\xFF\xFE";
  for (char16_t c : text) utf16 += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  ds.LoadFromPacket(utf16);
  EXPECT_EQ(ds.Fields(0).AsString(), u"中");

  // A byte-order mark outranks the declaration.
  ds.LoadFromPacket("\xEF\xBB\xBF" + body);
  EXPECT_EQ(ds.Fields(0).AsString(), u"中");
}

// The whole document in one parse, and plain rows read apart: on one thread,
// and on several with segments of a row, of a few rows and of the usual size.
constexpr size_t kNoSegments = std::numeric_limits<size_t>::max();
const packet::LoadOptions kWaysToRead[] = {
    {true, kNoSegments, 1}, {false, kNoSegments, 1}, {}, {false, 1, 3}, {false, 20, 4}, {false, 300, 8},
};

TEST(PacketLoad, RowsReadInPiecesAsInOneDocument) {
  const std::string fields = R"(<FIELD attrname="N" fieldtype="i4"/><FIELD attrname="S" fieldtype="string"/>)"
                             R"(<FIELD attrname="B" fieldtype="bin.hex"/>)";
  std::string many;
  for (int i = 0; i < 300; ++i)
    many += "<ROW N=\"" + std::to_string(i) + "\" S=\"x&amp;" + std::string(static_cast<size_t>(i % 17), 'y') +
            "\"" + (i % 3 ? " B=\"QUJD\"" : "") + "/>" + (i % 5 ? "" : "\r\n  ");
  const std::string packets[] = {
      std::string(kAllTypes),
      std::string(testing::kReportPacket),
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
  for (const std::string& text :
       {packets[0], packets[1], packets[2], packets[3], spaced, packets[5], changed_first, cut_in_text}) {
    // A comment after the packet does not fit the shape that is read in
    // pieces, so the whole document is parsed.
    const std::string whole = testing::Cells(packet::LoadPacket(text + "<!---->"));
    EXPECT_NE(whole, "");
    for (const packet::LoadOptions& o : kWaysToRead)
      EXPECT_EQ(testing::Cells(packet::LoadPacket(text, false, o)), whole)
          << "segments of " << o.segment_bytes << ":\n" << text;
  }
}

TEST(PacketLoad, RowsInPiecesAreRefusedAsInOneDocument) {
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
  for (const Case& c : cases) {
    for (const packet::LoadOptions& o : kWaysToRead) {
      try {
        packet::LoadPacket(MakePacket(c.fields, c.rows), false, o);
        ADD_FAILURE() << "loaded: " << c.rows;
      } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what() << "\n  wanted: " << c.message;
      }
    }
  }
}

TEST(PacketLoad, BadPacketsAreRefusedWithWhatAndWhere) {
  const std::string i4 = R"(<FIELD attrname="A" fieldtype="i4"/>)";
  // The bad value stands in the second row, after a row of nulls.
  auto one = [](const char* type, const char* value) {
    return MakePacket(std::string(R"(<FIELD attrname="A" fieldtype=")") + type + "\"/>",
                      std::string("<ROW/><ROW A=\"") + value + "\"/>");
  };
  const std::string whole = MakePacket(i4, R"(<ROW A="1"/>)");
  struct Case {
    std::string packet;
    const char* message;
  } cases[] = {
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
  for (const Case& c : cases) {
    TClientDataSet ds;
    try {
      ds.LoadFromPacket(c.packet);
      ADD_FAILURE() << "loaded: " << c.packet;
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what() << "\n  wanted: " << c.message;
    }
    EXPECT_FALSE(ds.Active());
  }
}

TEST(PacketLoad, LongValuesAreCutInMessages) {
  TClientDataSet ds;
  try {
    ds.LoadFromPacket(MakePacket(R"(<FIELD attrname="A" fieldtype="i4"/>)",
                                 "<ROW A=\"" + std::string(10000, '7') + "\"/>"));
    FAIL();
  } catch (const Exception& e) {
    EXPECT_LT(std::string(e.what()).size(), 200u) << e.what();
  }
}

}  // namespace
}  // namespace hr
