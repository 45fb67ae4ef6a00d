/*
 * Checks the language table through real files in a temporary folder: a test writes bytes, looks
 * labels up or adds them, then compares the answers with what is left on disk. The table, the two
 * folders and the language source are process-wide, so the fixture sets them before a test and
 * clears them after it. The table loads at the first lookup or addition, so a test writes its file
 * before either. The splitting test works on plain strings and needs no fixture.
 */
#include "environment/lang_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "environment/work_dirs.h"
#include "platform/fs/fs.h"
#include "platform/host/testing/recording_host.h"

namespace hr {
namespace {

namespace fs = std::filesystem;

// A language table over two folders of its own: an install folder and a
// per-user folder, with the file language set per test.
class LangTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("hr_lang_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "install");
    fs::create_directories(root_ / "user");
    // The closing slash is required: LangFilePath appends the file name to the folder as it
    // stands.
    InstallDir = FromUtf8((root_ / "install").string() + "/");
    UserDataDir = FromUtf8((root_ / "user").string() + "/");
    language_ = 1;
    // The lambda holds this fixture's address, so TearDown has to withdraw it before the fixture
    // is destroyed.
    SetLangFileLanguageSource([this] { return std::optional<int32_t>(language_); });
    ResetLangTable();
  }
  void TearDown() override {
    ResetLangTable();
    SetLangFileLanguageSource(nullptr);
    InstallDir.clear();
    UserDataDir.clear();
    fs::remove_all(root_);
  }
  void Write(const std::string& rel, const std::string& bytes) {
    fs::create_directories((root_ / rel).parent_path());
    WriteFileBytes(FromUtf8((root_ / rel).string()), bytes);
  }
  std::string Read(const std::string& rel) { return ReadFileBytes(FromUtf8((root_ / rel).string())); }
  String Lookup(const String& code, const String& language) {
    String text;
    GetLangText(code, language, text);
    return text;
  }

  fs::path root_;
  int32_t language_ = 1;
  testing::RecordingHost host_;
};

TEST_F(LangTableTest, FileNamesFollowTheLanguageNumber) {
  struct Case {
    int32_t index;
    const char16_t* name;
  } cases[] = {{1, u"lang_1.txt"}, {12, u"lang_12.txt"}, {0, u"lang.txt"}, {-1, u"lang.txt"}};
  for (const auto& c : cases) EXPECT_EQ(LangFileName(c.index), c.name);
}

TEST_F(LangTableTest, PerUserFileIsReadAndWrittenBackThere) {
  Write("user/lang_1.txt", "000136,1,loading,0\r\n");
  EXPECT_EQ(Lookup(u"000136", u"1"), u"loading");
  AddLangText(u"000200", u"1", u"new");
  // The rewrite saves the whole table, old line included, and puts a UTF-8 mark in front that the
  // file did not have.
  EXPECT_EQ(Read("user/lang_1.txt"), "\xEF\xBB\xBF" "000136,1,loading,0\r\n000200,1,new,0\r\n");
  EXPECT_FALSE(fs::exists(root_ / "install/lang_1.txt"));
}

TEST_F(LangTableTest, InstallFolderWinsForReadingAndWriting) {
  Write("user/lang_1.txt", "000136,1,user,0\r\n");
  Write("install/lang_1.txt", "000136,1,install,0\r\n");
  EXPECT_EQ(Lookup(u"000136", u"1"), u"install");
  AddLangText(u"000200", u"1", u"x");
  EXPECT_NE(Read("install/lang_1.txt").find("000200,1,x,0"), std::string::npos);
  EXPECT_EQ(Read("user/lang_1.txt"), "000136,1,user,0\r\n");
}

TEST_F(LangTableTest, LookupRulesOfTheLineFormat) {
  Write("user/lang_1.txt",
        "A,1,first,0\n"
        "A,1,second,0\n"
        "COMMA,1,one, two,0\n"
        "TRAIL3,1,spaced  \n"
        "TRAIL4,1,spaced  ,0\n"
        "  BLANK , 1 ,found,0\n"
        "EMPTY4,1,,0\n"
        "EMPTY3,1,\n"
        "ZERO,01,zero,0\n"
        "AB,C1,wrong,0\n"
        "\n"
        "SHORT,1\n");
  // Keys carry the code's length, so "AB,C1" is stored as "2:ABC1" and cannot answer ABC with 1,
  // which asks for "3:ABC1". EMPTY4 splits into four fields and answers its empty third one;
  // EMPTY3 yields only two, because an empty last piece is dropped, so it is not indexed and the
  // code comes back. TRAIL3 keeps its blanks as the last piece, while TRAIL4 is trimmed.
  struct Case {
    const char16_t* code;
    const char16_t* language;
    const char16_t* text;
  } cases[] = {
      {u"A", u"1", u"first"},          {u"COMMA", u"1", u"one"},     {u"TRAIL3", u"1", u"spaced  "},
      {u"TRAIL4", u"1", u"spaced"},    {u"BLANK", u"1", u"found"},   {u"EMPTY4", u"1", u""},
      {u"EMPTY3", u"1", u"EMPTY3"},    {u"ZERO", u"1", u"ZERO"},     {u"SHORT", u"1", u"SHORT"},
      {u"a", u"1", u"a"},              {u"A", u"2", u"A"},           {u"ABC", u"1", u"ABC"},
  };
  for (const auto& c : cases) EXPECT_EQ(Lookup(c.code, c.language), c.text) << ToUtf8(c.code);
}

TEST_F(LangTableTest, PrefixTestStopsAnAdditionForAnotherLanguage) {
  Write("user/lang_1.txt", "000136,12,twelve,0\r\n");
  // The prefix "000136,1" also begins "000136,12,twelve,0", so nothing is added and the lookup
  // falls back to the code.
  AddLangText(u"000136", u"1", u"one");
  EXPECT_EQ(Lookup(u"000136", u"1"), u"000136");
  EXPECT_EQ(LangTable->Count(), 1);
}

TEST_F(LangTableTest, TableIsReadOnceAndAdditionsAreFoundAtOnce) {
  Write("user/lang_1.txt", "X,1,old,0\r\n");
  EXPECT_EQ(Lookup(u"X", u"1"), u"old");
  Write("user/lang_1.txt", "X,1,changed,0\r\n");
  EXPECT_EQ(Lookup(u"X", u"1"), u"old");
  // An empty text is stored as "Y,1,,0", which still has a third field, so the lookup answers
  // empty text and not the code.
  AddLangText(u"Y", u"1", u"");
  EXPECT_EQ(Lookup(u"Y", u"1"), u"");
}

TEST_F(LangTableTest, FailedRewriteShowsTheMessageAndLeavesNothingHalfWritten) {
  Write("user/lang_1.txt", "X,1,old,0\r\n");
  EXPECT_EQ(Lookup(u"X", u"1"), u"old");
  // A folder where the rename must land makes the rewrite fail.
  fs::remove(root_ / "user/lang_1.txt");
  // The inner folder keeps the target from being empty, so a rename cannot replace it.
  fs::create_directories(root_ / "user/lang_1.txt/blocker");
  AddLangText(u"Y", u"1", u"new");
  ASSERT_EQ(host_.messages.size(), 1u);
  // The line joins the table and its index before the save is tried, so a failed save does not
  // lose it.
  EXPECT_EQ(Lookup(u"Y", u"1"), u"new");
  EXPECT_TRUE(fs::is_directory(root_ / "user/lang_1.txt/blocker"));
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "user"), fs::directory_iterator()), 1);
}

TEST_F(LangTableTest, FileWithoutMarkIsReadInTheAnsiCodePage) {
  setenv("HR_ANSI_CODEPAGE", "CP936", 1);
  ResetAnsiCodePage();
  Write("user/lang_1.txt", "000136,1,\xCC\xE1\xCA\xBE,0\r\n");
  EXPECT_EQ(Lookup(u"000136", u"1"), u"提示");
  AddLangText(u"Z", u"1", u"z");
  // Twenty bytes cover the mark (3), "000136,1," (9), two characters of three UTF-8 bytes each (6)
  // and ",0" (2).
  EXPECT_EQ(Read("user/lang_1.txt").substr(0, 20), "\xEF\xBB\xBF" "000136,1,\xE6\x8F\x90\xE7\xA4\xBA,0");
  unsetenv("HR_ANSI_CODEPAGE");
  ResetAnsiCodePage();
}

TEST(SplitToList, PiecesAreTrimmedButTheLastIsKept) {
  struct Case {
    const char16_t* text;
    std::vector<String> pieces;
  } cases[] = {
      {u"a, b ,c ", {u"a", u"b", u"c "}},
      {u"a,b,", {u"a", u"b"}},
      {u",,", {u"", u""}},
      {u"", {}},
      {u" x ", {u" x "}},
  };
  for (const auto& c : cases) {
    TStringList list;
    // A leftover entry shows that the list is cleared first, even for empty text.
    list.Add(u"stale");
    SplitToList(c.text, list, u",");
    EXPECT_EQ(list.Lines(), c.pieces) << ToUtf8(c.text);
  }
}

}  // namespace
}  // namespace hr
