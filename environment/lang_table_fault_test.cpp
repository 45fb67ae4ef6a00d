// The language file cannot be rewritten because the disk is full: the user
// sees why, the file on disk stays as it was, and the new label is still
// answered from memory.
#include <gtest/gtest.h>

#include <filesystem>

#include "environment/lang_table.h"
#include "environment/work_dirs.h"
#include "platform/fs/fs.h"
#include "platform/fs/testing/disk_full.h"
#include "platform/host/testing/recording_host.h"

namespace hr {
namespace {

namespace fs = std::filesystem;

TEST(LangTableFault, FullDiskShowsWhyAndKeepsTheOldFile) {
  const std::string old_file = "\xEF\xBB\xBF" "000136,1,old label,0\r\n\r\nnot a line\r\n";
  const fs::path root = fs::temp_directory_path() / ("hr_lang_fault_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "install");
  fs::create_directories(root / "user");
  const String path = FromUtf8((root / "user/lang.txt").string());
  WriteFileBytes(path, old_file);
  InstallDir = FromUtf8((root / "install").string() + "/");
  UserDataDir = FromUtf8((root / "user").string() + "/");
  LangFileLanguageScope language(0);
  ResetLangTable();
  testing::RecordingHost host;

  String text;
  GetLangText(u"000136", u"1", text);
  ASSERT_EQ(text, u"old label");
  {
    testing::DiskFull full;
    AddLangText(u"000137", u"1", u"new label");
  }

  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_NE(host.messages[0].find(path), String::npos) << ToUtf8(host.messages[0]);
  GetLangText(u"000137", u"1", text);
  EXPECT_EQ(text, u"new label");
  EXPECT_EQ(ReadFileBytes(path), old_file);
  // Nothing half-written beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "user"), fs::directory_iterator()), 1);

  ResetLangTable();
  InstallDir.clear();
  UserDataDir.clear();
  fs::remove_all(root);
}

}  // namespace
}  // namespace hr
