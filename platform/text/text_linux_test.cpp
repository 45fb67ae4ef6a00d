// The ANSI code page as HR_ANSI_CODEPAGE sets it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/text/text.h"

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

}  // namespace
}  // namespace hr
