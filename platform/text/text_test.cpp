/*
 * Checks the text helpers against literal expected values: conversion between UTF-8 and UTF-16,
 * trimming, escaping, case mapping and replacement. The cases share no state, so they can run in
 * any order. Broken input is set next to good characters, so that a replacement that swallows a
 * neighbour shows up.
 */
#include "platform/text/text.h"

#include <gtest/gtest.h>

namespace hr {
namespace {

TEST(Text, Utf8RoundTripKeepsEveryPlane) {
  String s = u"abc 提示 \U0001F600 é";
  EXPECT_EQ(FromUtf8(ToUtf8(s)), s);
  EXPECT_EQ(ToUtf8(u"提示"), "\xE6\x8F\x90\xE7\xA4\xBA");
}

TEST(Text, InvalidInputIsReplacedAndNothingElseLost) {
  // The literal is split because a hex escape takes every hex digit that follows it, and b is one.
  EXPECT_EQ(FromUtf8("a\xFF" "b"), u"a\uFFFDb");
  const String lone_high = String(u"a") + char16_t(0xD800) + u"b";
  const String lone_low = String(u"a") + char16_t(0xDC00) + u"b";
  EXPECT_EQ(ToUtf8(lone_high), "a?b");
  EXPECT_EQ(ToUtf8(lone_low), "a?b");
  EXPECT_EQ(ToUtf8(lone_high + u"\U0001F600"), "a?b\xF0\x9F\x98\x80");
}

// Text that turns non-ASCII after a long ASCII run, at once, or only at its end.
TEST(Text, Utf8AfterAsciiRuns) {
  const std::string run(5000, 'x');
  const String wide_run(run.begin(), run.end());
  struct Case {
    std::string utf8;
    String text;
  };
  const Case cases[] = {
      {run + "\xE6\x8F\x90" + run, wide_run + u"提" + wide_run},
      {"\xE6\x8F\x90\xE7\xA4\xBA", u"提示"},
      {run + "\xF0\x9F\x98\x80", wide_run + u"\U0001F600"},
      {run + "\xC3\xA9\xFF" + "b", wide_run + u"é\uFFFDb"},
      {run + "\xE6\x8F", wide_run + u"\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(FromUtf8(c.utf8), c.text) << c.utf8.size();
  // The length is given because the second byte is zero. The little-endian pairs 61 00 and 3A 63
  // give a and U+633A, and the odd fifth byte gives one U+FFFD.
  EXPECT_EQ(Decode(std::string_view("a\0\x3A\x63\x3D", 5), "UTF-16LE"), u"a\u633A\uFFFD");
}

// Well-formed UTF-8 is exactly the text that comes back unchanged from UTF-16.
TEST(Text, IsUtf8AcceptsWhatRoundTrips) {
  const std::string run(13, 'x');
  const struct {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true}, {run + "\xC3\xA9" + run, true}, {"\xE2\x84\x96\xEF\xBD\xB1", true},
      {"\xF0\x9F\x98\x80", true}, {"\xF4\x8F\xBF\xBF", true}, {"\xED\x9F\xBF", true},
      {run + "\xFF", false}, {"\xC0\xAF", false}, {"\xE0\x80\xAF", false},
      {"\xED\xA0\x80", false}, {"\xF4\x90\x80\x80", false}, {"\xF0\x80\x80\x80", false},
      {run + "\xE6\x8F", false}, {"\xE6\x8Fx", false}, {"\x80", false}, {"\xC3", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsUtf8(c.bytes), c.valid) << c.bytes;
    // Broken bytes decode to U+FFFD, which is written back as EF BF BD, so the round trip changes
    // the cases marked false.
    EXPECT_EQ(ToUtf8(FromUtf8(c.bytes)) == c.bytes, c.valid) << c.bytes;
  }
}

TEST(Text, TrimRemovesControlCharactersAndBlanks) {
  EXPECT_EQ(Trim(StringView(u"\t  x y \r\n")), u"x y");
  EXPECT_EQ(Trim(std::string_view("\x01 a\x1f")), "a");
  EXPECT_EQ(Trim(StringView(u"   ")), u"");
}

TEST(Text, ControlCharactersAreEscapedAndTheRestKept) {
  // U+009B and U+0085 take two bytes in UTF-8 but are control characters, so they are escaped by
  // code point; U+00A0 starts with the same C2 byte and is kept.
  const struct {
    std::string text;
    std::string escaped;
  } cases[] = {
      {"\x1b]0;title\x07\x1b[2J", "\\x1b]0;title\\x07\\x1b[2J"},
      {"a\r\nb\tc\x7f", "a\\x0d\\x0ab\\x09c\\x7f"},
      {std::string("nul\0", 4), "nul\\x00"},
      {"csi \xC2\x9B" "2J, nel \xC2\x85", "csi \\u009b2J, nel \\u0085"},
      {"提 № é \xC2\xA0 C:\\dir", "提 № é \xC2\xA0 C:\\dir"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeControlChars(c.text), c.escaped) << c.text;
}

TEST(Text, CaseAndReplace) {
  EXPECT_EQ(UpperCase(u"http://héllo"), u"HTTP://HÉLLO");
  EXPECT_EQ(ReplaceAll(u"SoftTitleX softtitle", u"SOFTTITLE", u"", true), u"X ");
  EXPECT_EQ(ReplaceAll(u"a b  c", u" ", u""), u"abc");
}

}  // namespace
}  // namespace hr
