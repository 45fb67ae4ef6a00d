/*
 * Checks decoding by byte-order mark, line splitting, and the exact saved bytes with a round trip
 * through a real file.
 */
#include "platform/strings/string_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/fs/fs.h"

namespace hr {
namespace {

TEST(StringList, DecodesByByteOrderMarkOrAnsi) {
  setenv("HR_ANSI_CODEPAGE", "CP936", 1);
  // The code page is cached, so the reset must follow the change of the variable; the pair at the
  // end undoes both for later tests.
  ResetAnsiCodePage();
  struct Case {
    std::string bytes;
    String text;
  } cases[] = {
      {"\xEF\xBB\xBF\xE6\x8F\x90", u"提"},
      {std::string("\xFF\xFE\xD0\x63", 4), u"提"},
      {std::string("\xFE\xFF\x63\xD0", 4), u"提"},
      {"\xCC\xE1", u"提"},
      {"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(TStringList::DecodeFileText(c.bytes), c.text);
  unsetenv("HR_ANSI_CODEPAGE");
  ResetAnsiCodePage();
}

TEST(StringList, LinesEndAtCrLfOrBoth) {
  TStringList list;
  list.SetText(u"a\r\nb\rc\nd\n\ne");
  EXPECT_EQ(list.Lines(), (std::vector<String>{u"a", u"b", u"c", u"d", u"", u"e"}));
  list.SetText(u"x\r\n");
  EXPECT_EQ(list.Count(), 1);
}

TEST(StringList, SavesUtf8WithMarkAndCrLfAfterEveryLine) {
  TStringList list;
  list.Add(u"000146,1,提,0");
  list.Add(u"");
  // The literal is split after \xBF because a hex escape would otherwise take in the digits that
  // follow.
  EXPECT_EQ(list.SavedBytes(), "\xEF\xBB\xBF" "000146,1,\xE6\x8F\x90,0\r\n\r\n");
  // The process id keeps test runs going on at the same time from sharing a file.
  auto path = std::filesystem::temp_directory_path() / ("hr_sl_" + std::to_string(::getpid()) + ".txt");
  String p = FromUtf8(path.string());
  list.SaveToFile(p);
  TStringList back;
  back.LoadFromFile(p);
  EXPECT_EQ(back.Lines(), list.Lines());
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace hr
