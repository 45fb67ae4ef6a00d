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
  EXPECT_EQ(FromUtf8("a\xFF" "b"), u"a\uFFFDb");
  const String lone_high = String(u"a") + char16_t(0xD800) + u"b";
  const String lone_low = String(u"a") + char16_t(0xDC00) + u"b";
  EXPECT_EQ(ToUtf8(lone_high), "a?b");
  EXPECT_EQ(ToUtf8(lone_low), "a?b");
  EXPECT_EQ(ToUtf8(lone_high + u"\U0001F600"), "a?b\xF0\x9F\x98\x80");
}

TEST(Text, TrimRemovesControlCharactersAndBlanks) {
  EXPECT_EQ(Trim(StringView(u"\t  x y \r\n")), u"x y");
  EXPECT_EQ(Trim(std::string_view("\x01 a\x1f")), "a");
  EXPECT_EQ(Trim(StringView(u"   ")), u"");
}

TEST(Text, CaseAndReplace) {
  EXPECT_EQ(UpperCase(u"http://héllo"), u"HTTP://HÉLLO");
  EXPECT_EQ(ReplaceAll(u"SoftTitleX softtitle", u"SOFTTITLE", u"", true), u"X ");
  EXPECT_EQ(ReplaceAll(u"a b  c", u" ", u""), u"abc");
}

}  // namespace
}  // namespace hr
