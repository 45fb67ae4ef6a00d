// Text in the system's ANSI code page. The program runs under a zh_CN locale
// (code page 936) and once more under a Western one (1252); each case checks
// the code page it is for.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/text/text.h"

namespace hr {
namespace {

#define REQUIRE_CODE_PAGE(cp) \
  if (GetACP() != (cp)) GTEST_SKIP() << "runs under code page " << (cp) << ", not " << GetACP()

TEST(WindowsAnsi, DoubleByteCodePage936) {
  REQUIRE_CODE_PAGE(936);
  EXPECT_EQ(AnsiCodePage(), "CP936");
  EXPECT_EQ(ToAnsi(u"提示"), "\xCC\xE1\xCA\xBE");
  EXPECT_EQ(FromAnsi("a\xCC\xE1\xCA\xBE"), u"a提示");
  // Neither Thai nor a character beyond the basic plane is in the code page.
  EXPECT_EQ(ToAnsi(u"a\u0E01b\U0001F600c"), "a?b?c");
  // A lone lead byte at the end is not a character of the code page.
  EXPECT_EQ(FromAnsi("ab\xCC"), u"ab\uFFFD");
  EXPECT_EQ(FromAnsi("\xCC a\xCC\xE1"), u"\uFFFD a提");
}

TEST(WindowsAnsi, WesternCodePage1252) {
  REQUIRE_CODE_PAGE(1252);
  EXPECT_EQ(AnsiCodePage(), "CP1252");
  EXPECT_EQ(ToAnsi(u"café"), "caf\xE9");
  EXPECT_EQ(FromAnsi("caf\xE9 \x80"), u"café €");
  EXPECT_EQ(ToAnsi(u"a提b\U0001F600c"), "a?b?c");
  // No best-fit look-alikes: "ā" is not "a".
  EXPECT_EQ(ToAnsi(u"\u0101"), "?");
}

TEST(WindowsText, EncodingsByName) {
  EXPECT_EQ(Decode("\xCC\xE1", "CP936"), u"提");
  EXPECT_EQ(Decode("\xE9", "WINDOWS-1252"), u"é");
  EXPECT_EQ(Decode("\xE9", "ISO-8859-1"), u"é");
  EXPECT_EQ(Decode("\xD6\xD0", "gbk"), u"中");
  EXPECT_EQ(Decode(std::string("\xD0\x63", 2), "UTF-16LE"), u"提");
  EXPECT_EQ(Decode(std::string("\x63\xD0", 2), "UTF-16BE"), u"提");
  EXPECT_THROW(Decode("x", "NO-SUCH-CODEPAGE"), std::exception);
}

}  // namespace
}  // namespace hr
