// The cell table: cells loaded in any order read back with the last one at a
// place winning, and cells written afterwards read over the loaded ones.
#include "engine/cell_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hr::engine {
namespace {

struct Added {
  CellPos pos;
  std::string text;  // UTF-8; "#" followed by digits adds a number instead
};

void Load(CellTable& table, const std::vector<Added>& cells) {
  for (const Added& c : cells) {
    if (c.text.starts_with("#")) table.AddNumber(c.pos, std::stod(c.text.substr(1)));
    else table.AddText(c.pos, c.text);
  }
  table.EndLoad();
}

TEST(CellTableTest, TheLastCellLoadedAtAPlaceWins) {
  struct Case {
    const char* name;
    std::vector<Added> loaded;
    std::vector<std::pair<CellPos, String>> expected;  // texts, with the number cells left out
  } cases[] = {
      {"in row order, twice in a row",
       {{{0, 0}, "a"}, {{1, 0}, "b"}, {{1, 0}, "c"}, {{0, 1}, "d"}},
       {{{0, 0}, u"a"}, {{1, 0}, u"c"}, {{0, 1}, u"d"}}},
      {"out of order, places repeated far apart",
       {{{1, 0}, "a"}, {{0, 0}, "b"}, {{-1, 5}, "c"}, {{1, 0}, "d"}, {{0, 0}, "e"}, {{0, 0}, "f"}},
       {{{0, 0}, u"f"}, {{1, 0}, u"d"}, {{-1, 5}, u"c"}}},
      {"text outside ASCII between ASCII texts",
       {{{0, 0}, "a"}, {{1, 0}, "\xc3\xbc\xe2\x82\xac"}, {{2, 0}, "b\xff"}, {{3, 0}, ""}, {{0, 1}, "c"}},
       {{{0, 0}, u"a"}, {{1, 0}, u"ü€"}, {{2, 0}, u"b\uFFFD"}, {{3, 0}, u""}, {{0, 1}, u"c"}}},
      {"a number replaced by text and text by a number",
       {{{0, 0}, "#2.5"}, {{1, 0}, "x"}, {{0, 0}, "y"}, {{1, 0}, "#3"}},
       {{{0, 0}, u"y"}}},
  };
  for (const Case& c : cases) {
    CellTable table;
    Load(table, c.loaded);
    for (const auto& [pos, text] : c.expected) {
      std::optional<CellValue> cell = table.Find(pos);
      ASSERT_TRUE(cell) << c.name;
      EXPECT_EQ(cell->kind, CellValue::Kind::Text) << c.name;
      EXPECT_EQ(cell->text, text) << c.name;
    }
    EXPECT_FALSE(table.Find({5, 5})) << c.name;
  }
  CellTable numbers;
  Load(numbers, {{{1, 0}, "#3"}, {{0, 0}, "#2.5"}, {{1, 0}, "#4"}});
  EXPECT_EQ(numbers.size(), 2u);
  EXPECT_EQ(numbers.Find({0, 0})->number, 2.5);
  EXPECT_EQ(numbers.Find({1, 0})->number, 4);
}

TEST(CellTableTest, WrittenCellsReadOverLoadedOnes) {
  CellTable table;
  Load(table, {{{0, 0}, "loaded"}, {{1, 0}, "#1"}, {{0, 1}, "kept"}});
  // Over a loaded cell, before and after every loaded one, in ascending order
  // and out of it, and places written twice.
  table.Set({1, 0}, {CellValue::Kind::Text, u"over", 0});
  table.Set({-1, 0}, {CellValue::Kind::Text, u"first", 0});
  table.Set({-1, 1}, {CellValue::Kind::Null, u"", 0});
  table.Set({7, 9}, {CellValue::Kind::Text, u"last", 0});
  table.Set({-1, 0}, {CellValue::Kind::Number, u"", 6});
  table.Set({1, 0}, {CellValue::Kind::Text, u"over again", 0});
  table.Set({0, 5}, {CellValue::Kind::Text, u"between", 0});
  EXPECT_EQ(table.size(), 7u);
  EXPECT_EQ(table.Find({0, 0})->text, u"loaded");
  EXPECT_EQ(table.Find({0, 1})->text, u"kept");
  EXPECT_EQ(table.Find({1, 0})->text, u"over again");
  EXPECT_EQ(table.Find({1, 0})->kind, CellValue::Kind::Text);
  EXPECT_EQ(table.Find({0, 5})->text, u"between");
  EXPECT_EQ(table.Find({-1, 0})->number, 6);
  EXPECT_EQ(table.Find({-1, 1})->kind, CellValue::Kind::Null);
  EXPECT_EQ(table.Find({7, 9})->text, u"last");
  table.clear();
  EXPECT_TRUE(table.empty());
  EXPECT_FALSE(table.Find({0, 0}));
}

}  // namespace
}  // namespace hr::engine
