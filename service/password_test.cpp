#include "service/password.h"

#include <gtest/gtest.h>

namespace hr {
namespace {

TEST(PasswordTest, HashesAreSaltedAndOnlyTheRightPasswordMatches) {
  const std::string a = HashPassword("secret one");
  const std::string b = HashPassword("secret one");
  EXPECT_NE(a, b) << "each hash has its own salt";
  EXPECT_EQ(a.find("secret"), std::string::npos);
  EXPECT_TRUE(PasswordMatches("secret one", a));
  EXPECT_TRUE(PasswordMatches("secret one", b));
  for (const char* wrong : {"secret two", "", "secret one "}) {
    EXPECT_FALSE(PasswordMatches(wrong, a)) << wrong;
  }
  for (const char* malformed : {"", "*", "secret one", "$y$"}) {
    EXPECT_FALSE(PasswordMatches("secret one", malformed)) << malformed;
  }
}

TEST(PasswordTest, CheckerNeverPassesAnUnknownUser) {
  const PasswordChecker checker;
  EXPECT_FALSE(checker.Check("", std::nullopt));
  EXPECT_FALSE(checker.Check("anything", std::nullopt));
  EXPECT_TRUE(checker.Check("pw", HashPassword("pw")));
  EXPECT_FALSE(checker.Check("pw", HashPassword("other")));
}

}  // namespace
}  // namespace hr
