// Drive roots and the temporary path as the environment sets them.
#include <gtest/gtest.h>

#include <cstdlib>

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

}  // namespace
}  // namespace hr
