/*
 * Checks writing, reading, moving and removing against the real file system. Each test gets a
 * folder of its own under the temporary directory, named after the process id and the test, made
 * empty before it and removed after it. Counting the entries of that folder shows whether a write
 * left its temporary file behind.
 */
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/failure/failure.h"

namespace hr {
namespace {

namespace fs = std::filesystem;

class FsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("hr_fs_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // An earlier process with the same id may have left this folder, and its files would upset the
    // entry counts.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  String P(const std::string& rel) const { return FromUtf8((dir_ / rel).string()); }
  fs::path dir_;
};

TEST_F(FsTest, ForceDirectoriesCreatesParents) {
  EXPECT_TRUE(ForceDirectories(P("a/b/c")));
  EXPECT_TRUE(DirectoryExists(P("a/b/c")));
  EXPECT_FALSE(FileExists(P("a/b/c")));
  WriteFileBytes(P("a/f"), "x");
  // a/f is a file, so no folder can be made below it.
  EXPECT_FALSE(ForceDirectories(P("a/f/g")));
}

TEST_F(FsTest, AtomicWriteReplacesAndLeavesNoTemporary) {
  WriteFileAtomic(P("f.txt"), "old");
  WriteFileAtomic(P("f.txt"), "new");
  EXPECT_EQ(ReadFileBytes(P("f.txt")), "new");
  // One entry means f.txt alone; a temporary left by either write would raise the count.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FsTest, FailedAtomicWriteKeepsTheOldFile) {
  WriteFileAtomic(P("f.txt"), "old");
  fs::create_directory(dir_ / "blocked");
  // A folder in the way of the target makes the rename fail.
  EXPECT_THROW(WriteFileAtomic(P("blocked"), "new"), EFileError);
  EXPECT_TRUE(fs::is_directory(dir_ / "blocked"));
  EXPECT_THROW(WriteFileAtomic(P("missing/f.txt"), "new"), EFileError);
  EXPECT_EQ(ReadFileBytes(P("f.txt")), "old");
  // The two are f.txt and blocked: the failed rename dropped its temporary, and the write into
  // missing could not create one.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(FsTest, KeepingWritesOnlyWhereNoFileIs) {
  WriteFileAtomic(P("new.txt"), "first", Existing::Keep);
  EXPECT_EQ(ReadFileBytes(P("new.txt")), "first");
  EXPECT_THROW(WriteFileAtomic(P("new.txt"), "second", Existing::Keep), EFileError);
  EXPECT_EQ(ReadFileBytes(P("new.txt")), "first");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  String temp = TempPathBeside(P("new.txt"));
  // The same target gives a different name each time, since the counter moves on with every call.
  EXPECT_NE(temp, TempPathBeside(P("new.txt")));
  WriteFileBytes(temp, "moved");
  EXPECT_THROW(MoveFileInto(temp, P("new.txt"), Existing::Keep), EFileError);
  EXPECT_EQ(ReadFileBytes(temp), "moved");  // still there for its writer to drop
  MoveFileInto(temp, P("new.txt"), Existing::Replace);
  EXPECT_EQ(ReadFileBytes(P("new.txt")), "moved");
  EXPECT_FALSE(FileExists(temp));
  EXPECT_FALSE(RemoveFile(temp));
  EXPECT_TRUE(RemoveFile(P("new.txt")));
  EXPECT_FALSE(FileExists(P("new.txt")));
}

TEST_F(FsTest, ReadingAMissingFileNamesIt) {
  try {
    ReadFileBytes(P("nope.txt"));
    FAIL();
  } catch (const EFileError& e) {
    EXPECT_NE(std::string(e.what()).find("nope.txt"), std::string::npos);
  }
}

}  // namespace
}  // namespace hr
