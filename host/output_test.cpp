#include "host/output.h"

#include <gtest/gtest.h>

#include "host/text_width.h"
#include "platform/dataset/client_dataset.h"
#include "platform/failure/failure.h"

namespace hr::host {
namespace {

// Every field type, with nulls, markup, line breaks and text of several scripts.
constexpr const char* kPacket =
    "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    "<FIELD attrname=\"ID\" fieldtype=\"i4\"/>"
    "<FIELD attrname=\"姓名\" fieldtype=\"string\" WIDTH=\"40\"/>"
    "<FIELD attrname=\"AMOUNT\" fieldtype=\"r8\"/>"
    "<FIELD attrname=\"PRICE\" fieldtype=\"fixed\" DECIMALS=\"2\" WIDTH=\"10\"/>"
    "<FIELD attrname=\"OK\" fieldtype=\"boolean\"/>"
    "<FIELD attrname=\"DAY\" fieldtype=\"date\"/>"
    "<FIELD attrname=\"AT\" fieldtype=\"time\"/>"
    "<FIELD attrname=\"WHEN\" fieldtype=\"dateTime\"/>"
    "<FIELD attrname=\"DATA\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>"
    "</FIELDS><PARAMS/></METADATA><ROWDATA>"
    "<ROW ID=\"1\" 姓名=\"Ann, &quot;A&quot;\" AMOUNT=\"2.5\" PRICE=\"+012.50\" OK=\"TRUE\" DAY=\"20240131\" "
    "AT=\"08:30:05\" WHEN=\"20240131T23:59:59999\" DATA=\"aGk=\"/>"
    "<ROW ID=\"-7\" 姓名=\"张三&#10;x\\y&#9;\" AMOUNT=\"1e20\" PRICE=\"-0.0\" OK=\"0\" DATA=\"AAEC&#10;Aw\"/>"
    "<ROW ID=\"2147483647\" 姓名=\"e&#769;№✓ｱ \"/>"
    "</ROWDATA></DATAPACKET>";

std::string Printed(Format format, const std::string& packet = kPacket, size_t buffer_bytes = 1 << 16,
                    const OutputOptions& options = {}) {
  TClientDataSet dataset;
  dataset.LoadFromPacket(packet);
  std::string text;
  OutputSink out([&text](std::string_view bytes) { text += bytes; }, buffer_bytes);
  PrintDataset(out, format, dataset, options);
  out.Flush();
  return text;
}

TEST(DatasetOutput, EveryFieldTypeInEveryFormat) {
  EXPECT_EQ(Printed(Format::Json),
            "{\"fields\": [\"ID\", \"姓名\", \"AMOUNT\", \"PRICE\", \"OK\", \"DAY\", \"AT\", \"WHEN\", \"DATA\"], "
            "\"rows\": [\n"
            "  [\"1\", \"Ann, \\\"A\\\"\", \"2.5\", \"12.5\", \"True\", \"2024-01-31\", \"08:30:05\", "
            "\"2024-01-31 23:59:59\", \"aGk=\"],\n"
            "  [\"-7\", \"张三\\nx\\\\y\\t\", \"1E20\", \"0\", \"False\", null, null, null, \"AAECAw==\"],\n"
            "  [\"2147483647\", \"e\xCC\x81№✓ｱ \", null, null, null, null, null, null, null]]}\n");
  EXPECT_EQ(Printed(Format::Csv),
            "ID,姓名,AMOUNT,PRICE,OK,DAY,AT,WHEN,DATA\r\n"
            "1,\"Ann, \"\"A\"\"\",2.5,12.5,True,2024-01-31,08:30:05,2024-01-31 23:59:59,aGk=\r\n"
            "-7,\"张三\nx\\y\t\",1E20,0,False,,,,AAECAw==\r\n"
            "2147483647,e\xCC\x81№✓ｱ ,,,,,,,\r\n");
  EXPECT_EQ(Printed(Format::Table),
            "ID          姓名         AMOUNT  PRICE  OK     DAY         AT        WHEN                 DATA\n"
            "1           Ann, \"A\"     2.5     12.5   True   2024-01-31  08:30:05  2024-01-31 23:59:59  (2 bytes)\n"
            "-7          张三\\nx\\y\\t  1E20    0      False                                             (4 bytes)\n"
            "2147483647  e\xCC\x81№✓ｱ\n"
            "(3 rows)\n");
}

// Text goes out as the packet holds it only when that is well-formed UTF-8
// with nothing the format quotes or escapes: a bad byte becomes U+FFFD, as the
// field's own text has it, and quoting applies beside text of any script.
TEST(DatasetOutput, TextBeyondAsciiIsCheckedAndQuoted) {
  const std::string packet =
      "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"T\" fieldtype=\"string\" WIDTH=\"20\"/>"
      "</FIELDS><PARAMS/></METADATA><ROWDATA><ROW T=\"a\xFF\x62\"/><ROW T=\"\xE4\xB8\xAD,\xE6\x96\x87\"/>"
      "<ROW T=\"\xE4\xB8\xAD&quot;\"/><ROW T=\"\xC3\"/><ROW T=\"plain\"/></ROWDATA></DATAPACKET>";
  EXPECT_EQ(Printed(Format::Csv, packet), "T\r\na\xEF\xBF\xBD\x62\r\n\"\xE4\xB8\xAD,\xE6\x96\x87\"\r\n"
                                          "\"\xE4\xB8\xAD\"\"\"\r\n\xEF\xBF\xBD\r\nplain\r\n");
  EXPECT_EQ(Printed(Format::Json, packet),
            "{\"fields\": [\"T\"], \"rows\": [\n  [\"a\xEF\xBF\xBD\x62\"],\n  [\"\xE4\xB8\xAD,\xE6\x96\x87\"],\n"
            "  [\"\xE4\xB8\xAD\\\"\"],\n  [\"\xEF\xBF\xBD\"],\n  [\"plain\"]]}\n");
}

// Thirty numbered rows, each with a text to quote.
std::string NumberedRows() {
  std::string packet =
      "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"N\" fieldtype=\"i4\"/>"
      "<FIELD attrname=\"T\" fieldtype=\"string\" WIDTH=\"20\"/></FIELDS><PARAMS/></METADATA><ROWDATA>";
  for (int i = 0; i < 30; ++i) packet += "<ROW N=\"" + std::to_string(i) + "\" T=\"row, " + std::to_string(i) + "\"/>";
  return packet + "</ROWDATA></DATAPACKET>";
}

// Small writes, and records formatted on threads a piece of one or more at a
// time (with more pieces than slots, so that slots are used again), give the
// bytes one thread writes in one piece.
TEST(DatasetOutput, PiecesAndThreadsGiveTheSameBytes) {
  for (const std::string& packet : {std::string(kPacket), NumberedRows()})
    for (Format format : {Format::Json, Format::Csv, Format::Table}) {
      const std::string whole = Printed(format, packet, 1 << 16, {1, 1 << 20});
      EXPECT_EQ(Printed(format, packet, 3), whole) << static_cast<int>(format);
      for (unsigned threads : {2u, 3u, 8u})
        for (size_t piece : {1u, 2u, 7u})
          EXPECT_EQ(Printed(format, packet, 5, {threads, piece}), whole) << threads << " " << piece;
    }
}

// A write that fails ends the output with its failure, whichever piece it
// comes in, and what went out before it is the start of the whole.
TEST(DatasetOutput, AFailedWriteEndsTheOutput) {
  TClientDataSet dataset;
  dataset.LoadFromPacket(NumberedRows());
  for (Format format : {Format::Json, Format::Csv, Format::Table}) {
    const std::string whole = Printed(format, NumberedRows());
    for (int failing : {1, 2, 5, 9, 14}) {
      std::string text;
      int writes = 0;
      OutputSink out(
          [&](std::string_view bytes) {
            if (++writes == failing) throw Exception(std::string_view("cannot write the output: disk full"));
            text += bytes;
          },
          16);
      try {
        PrintDataset(out, format, dataset, {3, 2});
        out.Flush();
        ADD_FAILURE() << "no failure at write " << failing;
      } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "cannot write the output: disk full");
      }
      EXPECT_EQ(writes, failing);
      EXPECT_EQ(whole.substr(0, text.size()), text) << failing;
    }
  }
}

TEST(DatasetOutput, TableCountsOneRowAndCutsWideValues) {
  const std::string head =
      "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"N\" fieldtype=\"string\" WIDTH=\"200\"/>"
      "</FIELDS><PARAMS/></METADATA><ROWDATA>";
  std::string wide;
  for (int i = 0; i < 40; ++i) wide += "宽";
  EXPECT_EQ(Printed(Format::Table, head + "<ROW N=\"" + wide + "\"/></ROWDATA></DATAPACKET>"),
            "N\n" + wide.substr(0, 28 * 3) + "...\n(1 row)\n");
  EXPECT_EQ(Printed(Format::Table, head + "</ROWDATA></DATAPACKET>"), "N\n(0 rows)\n");
  // What would move a terminal's cursor or clear it is shown escaped.
  EXPECT_EQ(Printed(Format::Table, head + "<ROW N=\"&#27;[2J&#155;1&#127;\"/></ROWDATA></DATAPACKET>"),
            "N\n\\x1b[2J\\u009b1\\x7f\n(1 row)\n");
}

TEST(TextWidth, EastAsianWidth) {
  const struct {
    const char* text;
    size_t width;
  } cases[] = {
      {"", 0},       {"abc", 3},     {"姓名", 4},  {"№✓", 2},     {"ｱｲｳ", 3},
      {"e\xCC\x81", 1}, {"Ａ", 2}, {"\xF0\x9F\x98\x80", 2}, {"한글", 4},
  };
  for (const auto& c : cases) EXPECT_EQ(DisplayWidth(c.text), c.width) << c.text;
  EXPECT_EQ(PrefixForWidth("a姓名", 2), 1u);
  EXPECT_EQ(PrefixForWidth("ae\xCC\x81x", 2), 4u);  // the combining mark stays with its letter
}

}  // namespace
}  // namespace hr::host
