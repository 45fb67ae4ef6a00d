/*
 * Pins the command-line parser from both sides: argument lists it has to accept, compared field by
 * field with the resulting options, and lists it has to refuse with UsageError.
 */
#include "service/service_options.h"

#include <gtest/gtest.h>

namespace hr {
namespace {

TEST(ServiceOptionsTest, ReadsEveryOption) {
  // Port 0 has to pass, because the process tests start the service on it to get a free port.
  const ServiceOptions o = ParseServiceOptions({"--db", "hr.db", "--listen", "0.0.0.0:0", "--answers",
                                                "cipher", "--threads", "--title", "标题 x", "--demo", "--log", "-"});
  EXPECT_EQ(o.db_path, "hr.db");
  EXPECT_EQ(o.host, "0.0.0.0");
  EXPECT_EQ(o.port, 0);
  EXPECT_EQ(o.answers, AnswerMode::kCipher);
  EXPECT_TRUE(o.threads);
  EXPECT_EQ(o.title, "标题 x");
  EXPECT_TRUE(o.demo);
  EXPECT_EQ(o.log_path, "-");

  const ServiceOptions d = ParseServiceOptions({"--db", "x"});
  EXPECT_EQ(d.host, "127.0.0.1");
  EXPECT_EQ(d.port, 8080);
  EXPECT_EQ(d.answers, AnswerMode::kBase64);
  EXPECT_FALSE(d.threads || d.demo || d.title || d.log_path);
  // The brackets only part an IPv6 host from its port and are not kept in the host.
  EXPECT_EQ(ParseServiceOptions({"--db", "x", "--listen", "[::1]:81"}).host, "::1");
  EXPECT_EQ(ParseServiceOptions({"--db", "x", "--answers", "plain"}).answers, AnswerMode::kPlain);
}

TEST(ServiceOptionsTest, RefusesUnusableCommandLines) {
  // 65536 is one past the highest port, and "8o" begins with a digit, so reading only the leading
  // number would accept it.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--demo"},
      {"--db"},
      {"--db", ""},
      {"--db", "x", "--listen", "localhost"},
      {"--db", "x", "--listen", ":80"},
      {"--db", "x", "--listen", "h:65536"},
      {"--db", "x", "--listen", "h:8o"},
      {"--db", "x", "--answers", "zip"},
      {"--db", "x", "--title"},
      {"--db", "x", "--log"},
      {"--db", "x", "--log", ""},
      {"--db", "x", "--verbose"},
  };
  for (const auto& args : cases) {
    EXPECT_THROW(ParseServiceOptions(args), UsageError) << ::testing::PrintToString(args);
  }
}

}  // namespace
}  // namespace hr
