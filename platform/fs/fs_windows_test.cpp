// Drive roots, the temporary path and wide file names of the Windows system.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/failure/failure.h"
#include "platform/fs/fs.h"

namespace hr {
namespace {

TEST(WindowsFs, DriveRootsAreTheRealDrives) {
  EXPECT_EQ(kPathDelim, u'\\');
  EXPECT_EQ(DriveRoot('C'), String(u"C:\\"));
  EXPECT_EQ(DriveRoot('c'), String(u"C:\\"));
  DWORD drives = GetLogicalDrives();
  for (char letter : {'D', 'E', 'F', 'H', 'Q'}) {
    // Bit 0 of the mask stands for drive A, so 'D' is looked up with 1 << 3.
    bool exists = drives & (1u << (letter - 'A'));
    EXPECT_EQ(DriveRoot(letter).has_value(), exists) << letter;
  }
  EXPECT_EQ(DriveRoot('1'), std::nullopt);
}

TEST(WindowsFs, TempPathIsTheSystemsAndEndsWithTheSeparator) {
  wchar_t saved[MAX_PATH + 1];
  // GetTempPathW looks at TMP first, so setting it decides the answer. n is 0 when the variable
  // was not set, and the nullptr passed below then removes it again.
  DWORD n = GetEnvironmentVariableW(L"TMP", saved, MAX_PATH + 1);
  SetEnvironmentVariableW(L"TMP", L"C:\\some\\where");
  EXPECT_EQ(SystemTempPath(), u"C:\\some\\where\\");
  SetEnvironmentVariableW(L"TMP", n ? saved : nullptr);
  String real = SystemTempPath();
  ASSERT_FALSE(real.empty());
  EXPECT_EQ(real.back(), kPathDelim);
  EXPECT_TRUE(DirectoryExists(real));
}

// Names outside the ANSI code page must survive every operation.
TEST(WindowsFs, WideNamesSurviveEveryOperation) {
  // The process id keeps parallel runs apart, and ForceDirectories has three levels to create
  // here.
  String dir = SystemTempPath() + u"hr_fs_wide_" + IntToStr(GetCurrentProcessId()) + u"\\报表 é\\Ω";
  ASSERT_TRUE(ForceDirectories(dir));
  String file = dir + u"\\模板_ü.cll";
  WriteFileAtomic(file, "old");
  WriteFileAtomic(file, "new");
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(DirectoryExists(file));
  EXPECT_EQ(ReadFileBytes(file), "new");
  // Unlike the two writes above, this one opens the existing file itself, with no rename involved.
  WriteFileBytes(file, "in place");
  EXPECT_EQ(ReadFileBytes(file), "in place");
  try {
    ReadFileBytes(dir + u"\\缺.txt");
    FAIL();
  } catch (const EFileError& e) {
    // Message is searched as a String, so the check does not depend on a narrow encoding of the
    // name.
    EXPECT_NE(e.Message().find(u"缺.txt"), String::npos);
  }
  std::filesystem::remove_all(NativePath(SystemTempPath() + u"hr_fs_wide_" + IntToStr(GetCurrentProcessId())));
}

}  // namespace
}  // namespace hr
