/*
 * Checks both CSV field writers against tables of inputs and exact outputs, printing the input on
 * a mismatch.
 */
#include "host/csv.h"

#include <gtest/gtest.h>

namespace hr::host {
namespace {

// A number such as -0.25 stays bare because CsvField ignores a leading minus, which CsvTextField
// would prefix.
TEST(Csv, FieldsAreQuotedOnlyWhenRfc4180AsksForIt) {
  struct Case {
    const char* text;
    const char* field;
  } cases[] = {
      {"plain", "plain"},      {"", ""},
      {"a,b", "\"a,b\""},      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""}, {"-0.25", "-0.25"},
  };
  for (const Case& c : cases) EXPECT_EQ(CsvField(c.text), c.field) << c.text;
}

// Only the first character decides, so a=b passes unchanged; inner quotes are still doubled after
// the apostrophe is added.
TEST(Csv, TextThatASpreadsheetWouldRunStaysText) {
  struct Case {
    const char* text;
    const char* field;
  } cases[] = {
      {"=cmd|' /C calc'!A0", "\"'=cmd|' /C calc'!A0\""},
      {"+1", "\"'+1\""},
      {"-2+3", "\"'-2+3\""},
      {"@SUM(A1)", "\"'@SUM(A1)\""},
      {"\t=1", "\"'\t=1\""},
      {"=\"a\",b", "\"'=\"\"a\"\",b\""},
      {"a=b", "a=b"},
      {"'quoted", "'quoted"},
  };
  for (const Case& c : cases) EXPECT_EQ(CsvTextField(c.text), c.field) << c.text;
}

}  // namespace
}  // namespace hr::host
