// The ".cll" document form: what a well-formed sheet holds, and that every
// bad or hostile file reads as an empty document.
#include "engine/cell_document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace hr::engine {
namespace {

namespace fs = std::filesystem;

std::string Sheet(const std::string& body, const std::string& attrs = R"( rows="5" cols="4")") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sheet" + attrs + ">\n" + body + "</sheet>\n";
}

bool Parse(std::string text, CellDocument& doc, const DocumentLimits& limits = DocumentLimits()) {
  return ParseCellDocument(text, doc, limits);
}

TEST(CellDocumentTest, ReadsEveryKindOfEntry) {
  CellDocument doc;
  ASSERT_TRUE(Parse(Sheet(R"(
    <cell col="0" row="0">text &amp; more</cell>
    <cell col="1" row="0" type="number">2.5</cell>
    <cell col="2" row="0" type="null"/>
    <cell col="-1" row="3" type="text">side label</cell>
    <cell col="3" row="1"></cell>
    <note col="0" row="0">a note</note>
    <note col="-1" row="2">on the side</note>
    <user-string index="6">&lt;B&gt;a;b;c;&lt;/B&gt;</user-string>
    <user-string index="32768">high</user-string>
    <user-double index="1"> -1e3 </user-double>
    <future-element anything="x"><cell col="9" row="9">not read</cell></future-element>
    <cell col="0" row="0">written twice</cell>
  )"), doc));
  EXPECT_EQ(doc.rows, 5);
  EXPECT_EQ(doc.cols, 4);
  ASSERT_EQ(doc.cells.size(), 5u);
  EXPECT_EQ(doc.cells[CellPos(0, 0)].text, u"written twice");
  EXPECT_EQ(doc.cells[CellPos(1, 0)].kind, CellValue::Kind::Number);
  EXPECT_EQ(doc.cells[CellPos(1, 0)].number, 2.5);
  EXPECT_EQ(doc.cells[CellPos(2, 0)].kind, CellValue::Kind::Null);
  EXPECT_EQ(doc.cells[CellPos(-1, 3)].text, u"side label");
  EXPECT_EQ(doc.cells[CellPos(3, 1)].text, u"");
  EXPECT_EQ(doc.notes[CellPos(-1, 2)], u"on the side");
  EXPECT_EQ(doc.user_strings[6], u"<B>a;b;c;</B>");
  EXPECT_EQ(doc.user_strings[-32768], u"high");
  EXPECT_EQ(doc.user_doubles[1], -1000.0);

  ASSERT_TRUE(Parse(Sheet("", ""), doc));
  EXPECT_EQ(doc.rows, 0);
  EXPECT_TRUE(doc.cells.empty());
}

TEST(CellDocumentTest, BadFilesReadAsAnEmptyDocument) {
  const std::string good = Sheet(R"(<cell col="0" row="0">x</cell>)");
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"truncated", good.substr(0, good.size() / 2)},
      {"not well-formed", Sheet("<cell col=\"0\" row=\"0\">x</note>")},
      {"not xml", "rows=5\n"},
      {"other root", "<book rows=\"5\"/>"},
      {"bad rows", Sheet("", R"( rows="five")")},
      {"bad column", Sheet(R"(<cell col="1.5" row="0">x</cell>)")},
      {"missing row", Sheet(R"(<cell col="1">x</cell>)")},
      {"bad number", Sheet(R"(<cell col="1" row="0" type="number">2,5</cell>)")},
      {"unknown type", Sheet(R"(<cell col="1" row="0" type="date">x</cell>)")},
      {"index too large", Sheet(R"(<user-string index="65536">x</user-string>)")},
      {"bad user double", Sheet(R"(<user-double index="1"></user-double>)")},
      {"entity declarations",
       "<!DOCTYPE sheet [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
       "<sheet><cell col=\"0\" row=\"0\">&b;</cell></sheet>"},
      {"external entity",
       "<!DOCTYPE sheet [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><sheet><note col=\"0\" row=\"0\">&x;</note></sheet>"},
  };
  for (const Case& c : cases) {
    CellDocument doc;
    doc.rows = 7;
    doc.user_strings[6] = u"stale";
    EXPECT_FALSE(Parse(c.text, doc)) << c.name;
    EXPECT_EQ(doc.rows, 0) << c.name;
    EXPECT_TRUE(doc.user_strings.empty()) << c.name;
  }
}

TEST(CellDocumentTest, HostileShapesStayWithinTheLimits) {
  CellDocument doc;
  // Deep nesting inside an element the engine does not read is harmless.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<x>";
  for (int i = 0; i < 100000; ++i) deep += "</x>";
  EXPECT_TRUE(Parse(Sheet(deep), doc));
  // A huge attribute or text costs what it weighs.
  std::string big(8 << 20, 'a');
  EXPECT_TRUE(Parse(Sheet("<note col=\"0\" row=\"0\" pad=\"" + big + "\">" + big + "</note>"), doc));
  EXPECT_EQ(doc.notes[CellPos(0, 0)].size(), big.size());
  // Past the limits the file is refused before it is parsed.
  std::string many;
  for (int i = 0; i < 100; ++i) many += "<x a=\"1\"/>";
  EXPECT_FALSE(Parse(Sheet(many), doc, DocumentLimits{1 << 20, 150}));
  EXPECT_TRUE(Parse(Sheet(many), doc, DocumentLimits{1 << 20, 250}));
  EXPECT_FALSE(Parse(Sheet(""), doc, DocumentLimits{10, 100}));
}

TEST(CellDocumentTest, LoadsFromAFileAndFailsForAMissingOne) {
  fs::path dir = fs::temp_directory_path() / ("hr_cell_document_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "t.cll") << Sheet(R"(<user-double index="2">3.5</user-double>)");
  CellDocument doc;
  EXPECT_TRUE(LoadCellDocument(dir / "t.cll", doc));
  EXPECT_EQ(doc.user_doubles[2], 3.5);
  EXPECT_FALSE(LoadCellDocument(dir / "missing.cll", doc));
  EXPECT_TRUE(doc.user_doubles.empty());
  EXPECT_FALSE(LoadCellDocument(dir, doc));  // a folder
  EXPECT_FALSE(LoadCellDocument(dir / "t.cll", doc, DocumentLimits{16, 100}));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace hr::engine
