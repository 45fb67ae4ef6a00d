#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace hr {
namespace {

class CodePage {
 public:
  explicit CodePage(const char* name) {
    setenv("HR_ANSI_CODEPAGE", name, 1);
    ResetAnsiCodePage();
  }
  ~CodePage() {
    unsetenv("HR_ANSI_CODEPAGE");
    ResetAnsiCodePage();
  }
};

TEST(Text, Utf8RoundTripKeepsEveryPlane) {
  String s = u"abc 提示 \U0001F600 é";
  EXPECT_EQ(FromUtf8(ToUtf8(s)), s);
  EXPECT_EQ(ToUtf8(u"提示"), "\xE6\x8F\x90\xE7\xA4\xBA");
}

TEST(Text, AnsiCodePageFromSetting) {
  CodePage cp("CP936");
  EXPECT_EQ(AnsiCodePage(), "CP936");
  AnsiString gbk = ToAnsi(u"提示");
  EXPECT_EQ(gbk, "\xCC\xE1\xCA\xBE");
  EXPECT_EQ(FromAnsi(gbk), u"提示");
}

TEST(Text, UnconvertibleCharactersAreReplacedNotDropped) {
  CodePage cp("WINDOWS-1252");
  EXPECT_EQ(ToAnsi(u"a提b\U0001F600c"), "a?b?c");
  EXPECT_EQ(ToAnsi(u"café"), "caf\xE9");
  CodePage gbk("CP936");
  // A lone lead byte at the end is not a character of the code page.
  EXPECT_EQ(FromAnsi("ab\xCC"), u"ab\uFFFD");
}

TEST(Text, InvalidUtf8BecomesReplacementCharacter) {
  EXPECT_EQ(FromUtf8("a\xFF" "b"), u"a\uFFFDb");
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
