/*
 * Tests password hashing, the login check for known and unknown users, and the growing waits of
 * the login throttle.
 */
#include "service/password.h"

#include <gtest/gtest.h>

#include "service/sessions.h"

namespace hr {
namespace {

TEST(PasswordTest, HashesAreSaltedAndOnlyTheRightPasswordMatches) {
  const std::string a = HashPassword("secret one");
  const std::string b = HashPassword("secret one");
  EXPECT_NE(a, b) << "each hash has its own salt";
  EXPECT_EQ(a.find("secret"), std::string::npos);
  EXPECT_TRUE(PasswordMatches("secret one", a));
  EXPECT_TRUE(PasswordMatches("secret one", b));
  // The last case differs only by a trailing space, so it would pass if passwords were trimmed
  // before hashing.
  for (const char* wrong : {"secret two", "", "secret one "}) {
    EXPECT_FALSE(PasswordMatches(wrong, a)) << wrong;
  }
  // The empty hash is refused before libcrypt is called; the others reach it as settings and must
  // still end in a mismatch.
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

TEST(LoginThrottleTest, WaitsDoubleFromTheFirstCountedFailureUpToTheLongest) {
  using std::chrono::milliseconds;
  const LoginThrottle throttle(milliseconds(1000), milliseconds(5000));
  struct Case {
    int failures;
    int free_failures;
    int64_t wait_ms;
  };
  // Failures past the free ones count: 5 with 4 free waits 1000 ms, 6 waits 2000, 7 waits 4000,
  // and 8 would wait 8000 but is held to 5000. The 200 case would overflow 64 bits if the wait
  // were simply doubled each time.
  const Case cases[] = {{0, 4, 0}, {4, 4, 0}, {5, 4, 1000}, {6, 4, 2000}, {7, 4, 4000},
                        {8, 4, 5000}, {200, 4, 5000}, {19, 19, 0}, {20, 19, 1000}};
  for (const Case& c : cases) {
    EXPECT_EQ(throttle.WaitAfter(c.failures, c.free_failures).count(), c.wait_ms) << c.failures;
  }
}

}  // namespace
}  // namespace hr
