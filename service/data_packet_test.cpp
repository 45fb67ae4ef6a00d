/*
 * Checks the packets by parsing them with pugixml and comparing field types, names and values, so
 * the exact text of a packet may change. GoogleTest builds a new fixture for each TEST_F, which
 * gives every such test its own in-memory database with table T and one row. Packet turns a
 * statement into a packet; Fields and FirstRow load that packet and hand back the part a test
 * looks at.
 */
#include "service/data_packet.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "service/sqlite_util.h"

namespace hr {
namespace {

class DataPacketTest : public ::testing::Test {
 protected:
  // The row has an integer, a real, a text, a blob and a NULL. N is the column without values, so
  // its type can only come from the declared NUMERIC.
  DataPacketTest() : db_(OpenSqlite(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) {
    ExecSql(db_.get(),
            "CREATE TABLE T (I INTEGER, R REAL, S VARCHAR(20), B BLOB, N NUMERIC);"
            "INSERT INTO T VALUES (1, 2.5, 'a&b<\"c\">', x'00FF', NULL);");
  }
  // The default cap of 1 MiB is far above what most tests write; the size test passes its own.
  std::string Packet(const std::string& sql, size_t max = 1u << 20) {
    SqlStatement stmt(db_.get(), sql);
    return BuildDataPacket(db_.get(), stmt.get(), max);
  }
  // attrname -> fieldtype (with WIDTH after a slash for strings)
  std::map<std::string, std::string> Fields(const std::string& packet) {
    // A map keeps one entry for each attrname, so two fields with the same name would show up as a
    // smaller map.
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(packet.c_str())) << packet;
    std::map<std::string, std::string> fields;
    for (auto f : doc.child("DATAPACKET").child("METADATA").child("FIELDS").children("FIELD")) {
      std::string type = f.attribute("fieldtype").value();
      if (f.attribute("WIDTH")) type += std::string("/") + f.attribute("WIDTH").value();
      if (f.attribute("SUBTYPE")) type += std::string("/") + f.attribute("SUBTYPE").value();
      fields[f.attribute("attrname").value()] = type;
    }
    return fields;
  }
  // The node returned is only a handle into doc, so the caller owns doc and must keep it alive
  // while it reads the row.
  pugi::xml_node FirstRow(pugi::xml_document& doc, const std::string& packet) {
    EXPECT_TRUE(doc.load_string(packet.c_str()));
    return doc.child("DATAPACKET").child("ROWDATA").child("ROW");
  }

  SqliteDb db_;
};

TEST_F(DataPacketTest, FieldTypesFollowTheValuesAndElseTheDeclaredType) {
  struct Case {
    const char* sql;
    const char* field;
    const char* type;
  };
  // Widths count bytes: the S value has 8, each Chinese character takes 3. A blob among integers
  // makes the column a string of width 4, the base64 length of one byte. 3000000000 is above
  // 2147483647 and needs i8, while -2147483648 just fits i4. "where 0" gives no rows, which leaves
  // the declared type.
  const Case cases[] = {
      {"select I from T", "I", "i4"},
      {"select 3000000000 as W", "W", "i8"},
      {"select -2147483648 as W", "W", "i4"},
      {"select R from T", "R", "r8"},
      {"select 1 as M union all select 1.5", "M", "r8"},
      {"select S from T", "S", "string/8"},
      {"select '张伟' as C", "C", "string/6"},
      {"select B from T", "B", "bin.hex/Binary"},
      {"select 1 as X union all select 'two'", "X", "string/3"},
      {"select 1 as X union all select x'01'", "X", "string/4"},
      {"select I, R, S, B, N from T where 0", "I", "i4"},
      {"select I, R, S, B, N from T where 0", "R", "r8"},
      {"select I, R, S, B, N from T where 0", "S", "string/1"},
      {"select I, R, S, B, N from T where 0", "B", "bin.hex/Binary"},
      {"select N from T", "N", "r8"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Fields(Packet(c.sql))[c.field], c.type) << c.sql;
  }
}

TEST_F(DataPacketTest, ValuesAreEscapedAsciiAndNullIsMissing) {
  ExecSql(db_.get(), "INSERT INTO T (I, S) VALUES (2, '张' || char(13, 10, 9, 1) || 'x')");
  const std::string packet = Packet("select I, R, S, B, N from T order by I");
  // The cast matters where char is signed: a byte from 0x80 up would be negative and pass the
  // comparison.
  for (char c : packet) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << packet;
  pugi::xml_document doc;
  pugi::xml_node row = FirstRow(doc, packet);
  EXPECT_STREQ(row.attribute("S").value(), "a&b<\"c\">");
  // The two bytes 00 FF are "AP8=" in base64, so the zero byte must not end the value.
  EXPECT_STREQ(row.attribute("B").value(), "AP8=");
  EXPECT_STREQ(row.attribute("R").value(), "2.5");
  EXPECT_FALSE(row.attribute("N"));
  // CR, LF and tab come back unchanged, which needs references, as a parser turns such characters
  // into blanks when they stand literally in an attribute. Character 1 is not allowed in XML 1.0
  // and becomes U+FFFD, the bytes EF BF BD.
  EXPECT_STREQ(row.next_sibling("ROW").attribute("S").value(), "张\r\n\t\xEF\xBF\xBDx");
}

TEST_F(DataPacketTest, NamesBecomeDistinctXmlNames) {
  const auto fields = Fields(Packet(
      "select count(*), I as \"A B\", 1 as I, 2 as i, 3 as \"1x\", 4 as 姓名, 5 as \"c:d\", "
      "6 as \"Über\", 7 as \"über\", 8 as \"x·y-z.1\", 9 as \"\", 10 as \"·a\", 11 as \"★\" from T"));
  // Letters of any script stay; duplicates are found without regard to case,
  // as the dataset compares field names.
  for (const char* name : {"count___", "A_B", "I", "i_2", "_1x", "姓名", "c_d", "Über", "über_2",
                           "x·y-z.1", "_", "_·a", "__"}) {
    EXPECT_EQ(fields.count(name), 1u) << name;
  }
  // Thirteen columns must give thirteen entries; a name used twice would have collapsed in the
  // map.
  EXPECT_EQ(fields.size(), 13u);
  const std::string packet = Packet("select 1 as 姓名, 2 as 姓名");
  pugi::xml_document doc;
  const auto row = FirstRow(doc, packet);
  EXPECT_STREQ(row.attribute("姓名").value(), "1");
  EXPECT_STREQ(row.attribute("姓名_2").value(), "2");
}

TEST_F(DataPacketTest, BlobsSpanOneLineAndLargeAnswersAreRefused) {
  ExecSql(db_.get(), "INSERT INTO T (I, B) VALUES (3, zeroblob(300))");
  pugi::xml_document doc;
  const std::string blob = FirstRow(doc, Packet("select B from T where I = 3")).attribute("B").value();
  // 300 bytes make 300 / 3 * 4 = 400 base64 characters, without the line breaks some encoders
  // insert.
  EXPECT_EQ(blob.size(), 400u);
  EXPECT_EQ(blob.find_first_of("\r\n"), std::string::npos);
  EXPECT_THROW(Packet("select B from T where I = 3", 200), AnswerTooLarge);
  // Escaping makes a text of 100,000 "&" five times as long: refused while it
  // is written, not once it is whole.
  EXPECT_THROW(Packet("select printf('%.*c', 100000, '&')", 300000), AnswerTooLarge);
  // The same text takes 500,000 bytes once escaped, so it fits here together with the packet
  // around it.
  EXPECT_NO_THROW(Packet("select printf('%.*c', 100000, '&')", 600000));
}

TEST(OneValuePacketTest, HoldsOneRowWithTheText) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(OneValuePacket("MESSAGE", "You have not Login").c_str()));
  const auto root = doc.child("DATAPACKET");
  EXPECT_STREQ(root.child("METADATA").child("FIELDS").child("FIELD").attribute("attrname").value(),
               "MESSAGE");
  EXPECT_STREQ(root.child("ROWDATA").child("ROW").attribute("MESSAGE").value(), "You have not Login");
}

}  // namespace
}  // namespace hr
