// Drive roots and the temporary path as the environment sets them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/fs/fs.h"

namespace hr {
namespace {

TEST(Drives, RootsComeFromTheSetting) {
  setenv("HR_DRIVES", "C=/x/c;e=/x/e/ ; D=", 1);
  EXPECT_EQ(DriveRoot('C'), String(u"/x/c/"));
  EXPECT_EQ(DriveRoot('E'), String(u"/x/e/"));
  EXPECT_EQ(DriveRoot('D'), std::nullopt);
  EXPECT_EQ(DriveRoot('F'), std::nullopt);
  unsetenv("HR_DRIVES");
  EXPECT_EQ(DriveRoot('C'), std::nullopt);
}

TEST(TempPath, FollowsTmpdir) {
  setenv("TMPDIR", "/some/where", 1);
  EXPECT_EQ(SystemTempPath(), u"/some/where");
  unsetenv("TMPDIR");
  EXPECT_EQ(SystemTempPath(), u"/tmp");
}

mode_t ModeOf(const std::filesystem::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// What the client writes (templates, WebService.cfg, language files, the
// trace) and the folders it keeps them in are its user's alone, whatever the
// umask.
TEST(PrivateFiles, FilesAre0600AndFoldersAre0700WhateverTheUmask) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("hr_fs_modes_" + std::to_string(::getpid()));
  const auto in = [&](const char* name) { return FromUtf8((root / name).string()); };
  struct Case {
    const char* name;
    std::function<void(const String&)> make;
    mode_t mode;
  } cases[] = {
      {"atomic", [](const String& p) { WriteFileAtomic(p, "x"); }, 0600},
      {"in-place", [](const String& p) { WriteFileBytes(p, "x"); }, 0600},
      {"appended", [](const String& p) { AppendFile(p).Write("x"); }, 0600},
      {"folder/sub", [](const String& p) { EXPECT_EQ(MakePrivateFolder(p), u""); }, 0700},
  };
  for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
    fs::remove_all(root);
    fs::create_directories(root);
    const mode_t before = ::umask(mask);
    for (const Case& c : cases) c.make(in(c.name));
    // An existing folder of this user's is narrowed; an existing file written in place too.
    fs::create_directories(root / "open");
    fs::permissions(root / "open", fs::perms::all);
    EXPECT_EQ(MakePrivateFolder(in("open")), u"");
    ::umask(before);
    for (const Case& c : cases) EXPECT_EQ(ModeOf(root / c.name), c.mode) << c.name << " under umask " << mask;
    EXPECT_EQ(ModeOf(root / "open"), 0700u);
  }
  // A link is not taken, whatever it points at.
  fs::create_directory_symlink(root / "open", root / "link");
  EXPECT_EQ(MakePrivateFolder(in("link")), u"is a symbolic link");
  if (::geteuid() == 0) {
    fs::create_directories(root / "theirs");
    ASSERT_EQ(::chown((root / "theirs").c_str(), 65534, 65534), 0);
    EXPECT_EQ(MakePrivateFolder(in("theirs")), u"belongs to another user");
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace hr
