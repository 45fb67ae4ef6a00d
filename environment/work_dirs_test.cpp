#include "environment/work_dirs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/failure/failure.h"
#include "platform/fs/fs.h"

namespace hr {
namespace {

namespace fs = std::filesystem;

constexpr char kProbeLine[] = "000146,1,loading data...,0\r\n";

std::optional<std::string> GetEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

void RestoreEnv(const char* name, const std::optional<std::string>& value) {
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Touch(const fs::path& p, const std::string& bytes = "") {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

String Folder(const fs::path& p) { return FromUtf8(p.string()) + u"/"; }

// Drive folders and a temporary directory of the test's own; HR_DRIVES and
// TMPDIR point there, and the module-wide values start empty.
class WorkDirs : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_tmpdir_ = GetEnv("TMPDIR");
    saved_drives_ = GetEnv("HR_DRIVES");
    root_ = fs::temp_directory_path() /
            ("hr_work_dirs_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(Tmp());
    setenv("TMPDIR", Tmp().c_str(), 1);
    unsetenv("HR_DRIVES");
    ClearClientDirs();
  }
  void TearDown() override {
    ClearClientDirs();
    RestoreEnv("TMPDIR", saved_tmpdir_);
    RestoreEnv("HR_DRIVES", saved_drives_);
    fs::remove_all(root_);
  }

  fs::path Tmp() const { return root_ / "tmp"; }
  fs::path Drive(char d) const { return root_ / (std::string("drive_") + d); }
  fs::path Install(char d) const { return Drive(d) / "OrvHRMis" / "bin"; }
  fs::path TempHome() const { return Tmp() / "Brimwell"; }

  // Lists the letters in HR_DRIVES; those in present get their folder.
  void SetDrives(std::string_view listed, std::string_view present) {
    std::string value;
    for (char d : listed) value += std::string(value.empty() ? "" : ";") + d + "=" + Drive(d).string();
    setenv("HR_DRIVES", value.c_str(), 1);
    for (char d : present) fs::create_directories(Drive(d));
  }

  // A folder where the client has logged in before.
  void LoggedInBefore(char d) { Touch(Install(d) / "WebService.cfg", "ciphered"); }

  // Probe files anywhere below the test's folder.
  int ProbeFilesWritten() const {
    int n = 0;
    for (const auto& e : fs::recursive_directory_iterator(root_))
      if (e.path().filename() == "Langtest.txt" && e.is_regular_file()) ++n;
    return n;
  }

  fs::path root_;
  std::optional<std::string> saved_tmpdir_, saved_drives_;
};

TEST_F(WorkDirs, OnlyDriveCGetsANewInstallFolder) {
  SetDrives("C", "C");
  InitClientDirs();
  EXPECT_EQ(InstallDir, Folder(Install('C')));
  EXPECT_TRUE(fs::is_directory(Install('C') / "OCX"));
  EXPECT_TRUE(fs::is_directory(Install('C') / "Skin"));
  EXPECT_TRUE(fs::is_directory(Install('C') / "UserData"));
  EXPECT_EQ(ReadAll(Install('C') / "Langtest.txt"), kProbeLine);
  EXPECT_EQ(TempDir, Folder(Tmp()));
  EXPECT_EQ(UserDataDir, Folder(TempHome() / "UserData"));
  EXPECT_EQ(SkinDir, Folder(TempHome() / "Skin"));
  EXPECT_TRUE(fs::is_directory(TempHome() / "UserData"));
  EXPECT_TRUE(fs::is_directory(TempHome() / "Skin"));

  // The next connect takes the same folder and writes the probe afresh.
  Touch(Install('C') / "Langtest.txt", std::string(100, 'x'));
  InitClientDirs();
  EXPECT_EQ(InstallDir, Folder(Install('C')));
  EXPECT_EQ(ReadAll(Install('C') / "Langtest.txt"), kProbeLine);
}

TEST_F(WorkDirs, DriveChoice) {
  struct Case {
    const char* what;
    const char* listed;     // letters in HR_DRIVES
    const char* present;    // of those, the ones whose folder exists
    const char* logged_in;  // drives holding OrvHRMis/bin/WebService.cfg
    const char* blocked;    // of those, ones where Langtest.txt cannot be written
    char taken;
    bool new_folder;        // taken by the second search, which makes "OCX"
    const char* untouched;  // drives that must not gain an OrvHRMis folder
    const char* bare = "";  // drives holding OrvHRMis/bin without WebService.cfg
  };
  const Case cases[] = {
      {"service file on D beats an empty E", "DE", "DE", "D", "", 'D', false, "E"},
      {"service file on C and E: E first", "CE", "CE", "CE", "", 'E', false, ""},
      {"service file on H beats an empty E", "EH", "EH", "H", "", 'H', false, "E"},
      {"no service file anywhere: a new folder on E", "CDE", "CDE", "", "", 'E', true, "CD"},
      {"unwritable C is passed over by both searches", "CD", "CD", "C", "C", 'D', true, ""},
      {"a listed drive without its folder is not there", "CF", "F", "", "", 'F', true, ""},
      {"an install folder without the service file is not probed", "CD", "CD", "D", "", 'D', false, "", "C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_);
    fs::create_directories(Tmp());
    ClearClientDirs();
    SetDrives(c.listed, c.present);
    for (const char* d = c.logged_in; *d; ++d) LoggedInBefore(*d);
    for (const char* d = c.bare; *d; ++d) fs::create_directories(Install(*d));
    // A folder standing where the probe file would go.
    for (const char* d = c.blocked; *d; ++d) fs::create_directories(Install(*d) / "Langtest.txt");

    InitClientDirs();

    EXPECT_EQ(InstallDir, Folder(Install(c.taken)));
    EXPECT_EQ(ReadAll(Install(c.taken) / "Langtest.txt"), kProbeLine);
    EXPECT_EQ(ProbeFilesWritten(), 1);
    EXPECT_EQ(fs::is_directory(Install(c.taken) / "OCX"), c.new_folder);
    EXPECT_TRUE(fs::is_directory(Install(c.taken) / "Skin"));
    EXPECT_TRUE(fs::is_directory(Install(c.taken) / "UserData"));
    for (const char* d = c.untouched; *d; ++d)
      EXPECT_FALSE(fs::exists(Drive(*d) / "OrvHRMis")) << "a folder was made on " << *d;
    for (const char* d = c.listed; *d; ++d) {
      if (std::string_view(c.present).find(*d) == std::string_view::npos) {
        EXPECT_FALSE(fs::exists(Drive(*d))) << "the missing drive " << *d << " was made";
      }
    }
  }
}

TEST_F(WorkDirs, NoUsableDriveFallsBackToTheTemporaryDirectory) {
  struct Case {
    const char* what;
    bool list_c;
  };
  for (Case c : {Case{"no drive at all", false}, Case{"drive C cannot hold the folder", true}}) {
    SCOPED_TRACE(c.what);
    ClearClientDirs();
    if (c.list_c) {
      SetDrives("C", "C");
      Touch(Drive('C') / "OrvHRMis");  // a file where the folder would go
    }
    InitClientDirs();
    EXPECT_EQ(InstallDir, Folder(TempHome()));
    EXPECT_EQ(UserDataDir, InstallDir + u"UserData/");
    EXPECT_EQ(SkinDir, InstallDir + u"Skin/");
    EXPECT_EQ(ProbeFilesWritten(), 0);
  }
}

TEST_F(WorkDirs, PerUserFolderThatCannotBeMadeMovesUnderTheInstallFolder) {
  SetDrives("C", "C");
  for (const char* blocked : {"UserData", "Skin"}) {
    SCOPED_TRACE(blocked);
    fs::remove_all(TempHome());
    Touch(TempHome() / blocked);  // a file where the folder would go
    ClearClientDirs();
    InitClientDirs();
    const bool user_data = std::string_view(blocked) == "UserData";
    const String install = Folder(Install('C'));
    EXPECT_EQ(UserDataDir, user_data ? install + u"UserData/" : Folder(TempHome() / "UserData"));
    EXPECT_EQ(SkinDir, user_data ? Folder(TempHome() / "Skin") : install + u"Skin/");
  }
}

// Other users can write in the shared temporary directory: the per-user
// folders there are made 0700, and one that is a link or another user's is
// passed over for the one under the install folder.
TEST_F(WorkDirs, PerUserFoldersArePrivateOrPassedOver) {
  struct Case {
    const char* what;
    const char* planted;  // below the temporary home: a link to a folder elsewhere, or another user's folder
    bool link;
    bool user_data_moves, skin_moves;
  } cases[] = {
      {"nothing planted", "", false, false, false},
      {"UserData a link", "UserData", true, true, false},
      {"the home itself a link", "", true, true, true},
      {"Skin another user's", "Skin", false, false, true},
  };
  const mode_t before = ::umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.link && *c.planted && ::geteuid() != 0) continue;  // only root can make a folder another user's
    fs::remove_all(root_);
    fs::create_directories(Tmp());
    fs::create_directories(root_ / "elsewhere");
    ClearClientDirs();
    SetDrives("C", "C");
    const fs::path planted = *c.planted ? TempHome() / c.planted : TempHome();
    fs::create_directories(planted.parent_path());
    if (c.link) {
      fs::create_directory_symlink(root_ / "elsewhere", planted);
    } else if (*c.planted) {
      fs::create_directories(planted);
      ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
    }
    InitClientDirs();
    const String install = Folder(Install('C'));
    EXPECT_EQ(UserDataDir, c.user_data_moves ? install + u"UserData/" : Folder(TempHome() / "UserData"));
    EXPECT_EQ(SkinDir, c.skin_moves ? install + u"Skin/" : Folder(TempHome() / "Skin"));
    for (const String& dir : {UserDataDir, SkinDir}) {
      struct stat st {};
      ASSERT_EQ(::lstat(ToUtf8(dir).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0700u) << ToUtf8(dir);
    }
    EXPECT_TRUE(fs::is_empty(root_ / "elsewhere"));
  }
  ::umask(before);

  // With no drive there is nowhere else to go: the error says what was refused.
  fs::remove_all(root_);
  fs::create_directories(Tmp());
  ClearClientDirs();
  fs::create_directories(root_ / "elsewhere");
  fs::create_directory_symlink(root_ / "elsewhere", TempHome());
  try {
    InitClientDirs();
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("\"" + TempHome().string() + "/\" is a symbolic link"), std::string::npos)
        << e.what();
  }
}

TEST_F(WorkDirs, TemporaryDirectoryEndsWithASeparatorAndIsAskedOnce) {
  const std::string tmp = Tmp().string();
  struct Case {
    std::string tmpdir;
    String expected;
  };
  const Case cases[] = {
      {tmp, FromUtf8(tmp) + u"/"},
      {tmp + "/", FromUtf8(tmp) + u"/"},
      {"/" + std::string(254, 'x'), u"/tmp/"},  // too long for the system's buffer
      {"/" + std::string(253, 'x'), u"/" + String(253, u'x') + u"/"},
  };
  for (const Case& c : cases) {
    ClearClientDirs();
    setenv("TMPDIR", c.tmpdir.c_str(), 1);
    EXPECT_EQ(GetTempDirectory(), c.expected) << c.tmpdir.size();
    EXPECT_EQ(TempDir, c.expected);
  }
  setenv("TMPDIR", (root_ / "elsewhere").c_str(), 1);
  EXPECT_EQ(GetTempDirectory(), cases[3].expected);
}

}  // namespace
}  // namespace hr
