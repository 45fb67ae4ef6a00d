// Loading data packets: every field type and value form, encodings, and the
// packets that must be refused.
#include <gtest/gtest.h>

#include <limits>

#include "platform/dataset/client_dataset.h"
#include "platform/dataset/packet.h"
#include "platform/dataset/packet_cases.h"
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
  ds.LoadFromPacket(std::string(testing::kAllTypes));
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
  for (const std::string& text : testing::PacketsOfEveryShape()) {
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
  for (const testing::RefusedPacket& c : testing::RowsRefusedInPieces()) {
    for (const packet::LoadOptions& o : kWaysToRead) {
      try {
        packet::LoadPacket(c.packet, false, o);
        ADD_FAILURE() << "loaded: " << c.packet;
      } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what() << "\n  wanted: " << c.message;
      }
    }
  }
}

TEST(PacketLoad, BadPacketsAreRefusedWithWhatAndWhere) {
  for (const testing::RefusedPacket& c : testing::BadPackets()) {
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
