// The ".cll" document form: what a well-formed sheet holds, and that every
// bad or hostile file reads as an empty document.
#include "engine/cell_document.h"
#include "engine/testing/cell_document_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace hr::engine {
namespace {

namespace fs = std::filesystem;

// The attributes are pasted straight after "<sheet", so attrs must start with a space. An empty
// attrs gives a sheet without a size. This frame adds three "<" and four "=" to whatever the body
// holds, which the markup limits below have to allow for.
std::string Sheet(const std::string& body, const std::string& attrs = R"( rows="5" cols="4")") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sheet" + attrs + ">\n" + body + "</sheet>\n";
}

// Takes the text by value because the parse overwrites its buffer; callers can pass a temporary or
// a constant they still need.
bool Parse(std::string text, CellDocument& doc, const DocumentLimits& limits = DocumentLimits()) {
  return ParseCellDocument(text, doc, limits);
}

// A missing cell is reported and then read as a default value, so the checks after it still run
// and no empty optional is dereferenced.
CellValue CellAt(const CellDocument& doc, int32_t col, int32_t row) {
  std::optional<CellValue> cell = doc.cells.Find({col, row});
  EXPECT_TRUE(cell) << col << "," << row;
  return cell.value_or(CellValue());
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
  // Six cells stand directly in the sheet, but two share column 0, row 0, and the later one
  // replaces the earlier. The cell at 9,9 lies inside an unknown element and is not counted.
  ASSERT_EQ(doc.cells.size(), 5u);
  EXPECT_EQ(CellAt(doc, 0, 0).text, u"written twice");
  EXPECT_EQ(CellAt(doc, 1, 0).kind, CellValue::Kind::Number);
  EXPECT_EQ(CellAt(doc, 1, 0).number, 2.5);
  EXPECT_EQ(CellAt(doc, 2, 0).kind, CellValue::Kind::Null);
  EXPECT_EQ(CellAt(doc, -1, 3).text, u"side label");
  EXPECT_EQ(CellAt(doc, 3, 1).text, u"");
  EXPECT_EQ(doc.notes[CellPos(-1, 2)], u"on the side");
  EXPECT_EQ(doc.user_strings[6], u"<B>a;b;c;</B>");
  // Keys are int16_t, so an index in the upper half of the 16-bit range wraps: 32768 - 65536 =
  // -32768. The first index refused is 65536, tested below.
  EXPECT_EQ(doc.user_strings[-32768], u"high");
  EXPECT_EQ(doc.user_doubles[1], -1000.0);

  // The same document is used again, so the 5 rows and 5 cells of the first parse must be gone.
  // Absent size attributes read as 0.
  ASSERT_TRUE(Parse(Sheet("", ""), doc));
  EXPECT_EQ(doc.rows, 0);
  EXPECT_TRUE(doc.cells.empty());
}

TEST(CellDocumentTest, BadFilesReadAsAnEmptyDocument) {
  // 104 bytes long, so the truncated case keeps 52 and breaks off inside the sheet's start tag.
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
    // Stale values show that a refusal also empties what the document held before. Cases such as
    // the bad column fail only after the sheet's size was read, so the clearing at the end matters
    // as well as the one at the start.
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
  // 200,000 tags stay far below the default markup limit of 8,388,608. The whole nest is a single
  // entry to the walk over the sheet's children, which goes from sibling to sibling.
  for (int i = 0; i < 100000; ++i) deep += "<x>";
  for (int i = 0; i < 100000; ++i) deep += "</x>";
  EXPECT_TRUE(Parse(Sheet(deep), doc));
  // A huge attribute or text costs what it weighs.
  std::string big(8 << 20, 'a');
  // Some 16 MB in one entry, below the 256 MB limit, and the letters add nothing to the markup
  // count. An entry is never split, so a single piece has to hold all of it.
  EXPECT_TRUE(Parse(Sheet("<note col=\"0\" row=\"0\" pad=\"" + big + "\">" + big + "</note>"), doc));
  EXPECT_EQ(doc.notes[CellPos(0, 0)].size(), big.size());
  // Past the limits the file is refused before it is parsed.
  std::string many;
  // Each element has one "<" and one "=", so 100 of them make 200, and the frame's 7 bring the
  // total to 207: over a limit of 150, under one of 250.
  for (int i = 0; i < 100; ++i) many += "<x a=\"1\"/>";
  EXPECT_FALSE(Parse(Sheet(many), doc, DocumentLimits{1 << 20, 150}));
  EXPECT_TRUE(Parse(Sheet(many), doc, DocumentLimits{1 << 20, 250}));
  // The sheet is 74 bytes with a markup count of 7, so it is the byte limit of 10 that refuses it.
  EXPECT_FALSE(Parse(Sheet(""), doc, DocumentLimits{10, 100}));
}

DocumentLimits InPieces(size_t piece_bytes) {
  DocumentLimits limits;
  limits.piece_bytes = piece_bytes;
  return limits;
}

// Gives the outcome and the document as one string, so that two ways of reading can be compared
// whole and a mismatch prints both.
std::string Parsed(std::string bytes, size_t piece_bytes) {
  CellDocument doc;
  const bool read = ParseCellDocument(bytes, doc, InPieces(piece_bytes));
  return testing::Reading(doc, read);
}

std::string Loaded(const fs::path& file, size_t piece_bytes) {
  CellDocument doc;
  const bool read = LoadCellDocument(file, doc, InPieces(piece_bytes));
  return testing::Reading(doc, read);
}

// The process id in the folder's name keeps test programs running side by side apart. The folder
// and its file are removed after each test.
class CellDocumentFileTest : public ::testing::Test {
 protected:
  CellDocumentFileTest() { fs::create_directories(dir_); }
  ~CellDocumentFileTest() override { fs::remove_all(dir_); }
  // The unnamed stream is destroyed at the end of its statement, so the file is flushed and closed
  // before the path is returned. Each call overwrites the same file. Binary mode keeps line ends
  // such as "\r\n" as given.
  fs::path Write(const std::string& text) {
    std::ofstream(dir_ / "t.cll", std::ios::binary) << text;
    return dir_ / "t.cll";
  }
  fs::path dir_ = fs::temp_directory_path() / ("hr_cell_document_" + std::to_string(::getpid()));
};

// Small pieces and small windows over the file (sixteen pieces each) put
// their ends everywhere a large template has them.
TEST_F(CellDocumentFileTest, PiecesOfTheSheetReadAsTheWholeDocument) {
  // This entry takes 329 bytes, more than the four smaller piece sizes. With pieces of 7 bytes the
  // first look ahead asks for 7 + 1 + 64 = 72, too few to reach its end, so the search has to
  // widen.
  std::string rows = "<cell col=\"9\" row=\"9\">" + std::string(300, 'x') + "</cell>\n";
  for (int row = 0; row < 10; ++row)
    rows += "<cell col=\"0\" row=\"" + std::to_string(row) + "\">r" + std::to_string(row) +
            "</cell><cell col=\"1\" row=\"" + std::to_string(row) + "\" type=\"number\">" + std::to_string(row) +
            ".5</cell>\n";
  const struct Case {
    const char* body;
    bool read;
  } cases[] = {
      // Markup inside other markup, where a piece may end.
      {R"(<!-- <cell col="2" row="2">in a comment</cell> --><cell col="2" row="3">after</cell>)", true},
      {R"(<cell col="3" row="3"><![CDATA[a <cell col="4" row="4">b</cell> c]]></cell>)", true},
      {R"(<?pi <cell col="5" row="5">in an instruction</cell> ?><note col="0" row="1">n</note>)", true},
      {R"(<future><cell col="6" row="6">inside</cell><more><cell col="7" row="7"/></more></future>)", true},
      {R"(<note col="1" row="1" pad="a &gt; b">x &lt; y &amp; z</note>)"
       R"(<user-string index="6">&lt;B&gt;</user-string>)", true},
      {R"(<cell col="2" row="0" type="null"/><cell col="0" row="0">again</cell>)"
       R"(<user-double index="1">7</user-double>)", true},
      {"<cell col=\"8\" row=\"8\">line\r\nbreak \xe6\x8a\xa5\xe8\xa1\xa8</cell>", true},
      // Files that are refused, whichever way they are read.
      {R"(</sheet><sheet rows="1"><cell col="0" row="0">second root</cell>)", false},
      {R"(<!DOCTYPE sheet><cell col="0" row="0">x</cell>)", false},
      {R"(<cell col="0" row="0">x</cell><cell col="1" row="zero">bad</cell>)", false},
      {R"(<cell col="0" row="0">unclosed</cel>)", false},
      {R"(<!-- never closed <cell col="0" row="0">x</cell>)", false},
      {R"(<cell col="0" row="0">x</cell>  ml versi<)", false},
      {R"(<cell col="0" row="0">x</cell><>)", false},
  };
  for (const Case& c : cases) {
    // Entries on both sides put the body amid the content, so pieces end before and after it, and
    // markup left open in it runs on into good entries.
    const std::string text = Sheet(rows + c.body + rows);
    // Anything after the sheet's close tag makes it a file of another shape,
    // read as one document.
    const std::string whole = Parsed(text + "<!-- the end -->", 1 << 20);
    // Checks the reference itself first, since two readings that are wrong alike would still
    // compare equal. Looking for a known cell rules out a success that lost the rows.
    EXPECT_EQ(whole.starts_with("read") && whole.find("0,9=0r9") != whole.npos, c.read) << whole;
    const fs::path file = Write(text);
    // The files are about 2,400 bytes. Pieces of 7 and 40 give windows of 112 and 640 bytes and
    // are streamed. A 16-byte window, from pieces of 1, ends before the sheet's tag, so the file
    // is read whole; for 100 and 1 MB it is no longer than two windows and is read at once.
    for (size_t piece_bytes : {size_t{1}, size_t{7}, size_t{40}, size_t{100}, size_t{1} << 20}) {
      EXPECT_EQ(Parsed(text, piece_bytes), whole) << c.body << " in pieces of " << piece_bytes;
      EXPECT_EQ(Loaded(file, piece_bytes), whole) << c.body << " from the file in pieces of " << piece_bytes;
    }
  }
}

TEST_F(CellDocumentFileTest, LoadsAFileAndFailsForAMissingOne) {
  const fs::path file = Write(Sheet(R"(<user-double index="2">3.5</user-double>)"));
  CellDocument doc;
  EXPECT_TRUE(LoadCellDocument(file, doc));
  EXPECT_EQ(doc.user_doubles[2], 3.5);
  // The document still holds the value loaded above; it is cleared before the file is opened, so
  // even a failed open leaves it empty.
  EXPECT_FALSE(LoadCellDocument(dir_ / "missing.cll", doc));
  EXPECT_TRUE(doc.user_doubles.empty());
  EXPECT_FALSE(LoadCellDocument(dir_, doc));  // a folder
  EXPECT_FALSE(LoadCellDocument(file, doc, DocumentLimits{16, 100}));
}

// Every byte's markup counts once, however the file is read.
TEST_F(CellDocumentFileTest, TheMarkupLimitHoldsExactly) {
  std::string many;
  // Each pass adds 6 to the count, 2 for the unknown element and 4 for the cell, so the total is
  // 200 * 6 + 7 = 1207.
  for (int i = 0; i < 200; ++i) many += "<x a=\"1\"/><cell col=\"0\" row=\"" + std::to_string(i) + "\">t</cell>";
  const std::string text = Sheet(many);
  const auto markup =
      static_cast<size_t>(std::count(text.begin(), text.end(), '<') + std::count(text.begin(), text.end(), '='));
  const fs::path file = Write(text);
  // Pieces of 7 bytes stream the file, with the frame's markup counted first and the content's
  // added to it. With 16 KB pieces the file fits in two windows and is counted in one go.
  for (size_t piece_bytes : {size_t{7}, size_t{16} << 10}) {
    CellDocument doc;
    EXPECT_FALSE(LoadCellDocument(file, doc, DocumentLimits{1 << 20, markup - 1, piece_bytes})) << piece_bytes;
    // A streamed read may have stored cells before the count passes the limit, and those must not
    // remain.
    EXPECT_TRUE(doc.cells.empty());
    // A count equal to the limit is accepted; only one above it is refused.
    EXPECT_TRUE(LoadCellDocument(file, doc, DocumentLimits{1 << 20, markup, piece_bytes})) << piece_bytes;
    EXPECT_EQ(doc.cells.size(), 200u);
    std::string bytes = text;
    EXPECT_FALSE(ParseCellDocument(bytes, doc, DocumentLimits{1 << 20, markup - 1, piece_bytes}));
  }
}

}  // namespace
}  // namespace hr::engine
