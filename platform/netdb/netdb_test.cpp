#include "platform/netdb/netdb.h"

#include <gtest/gtest.h>

namespace hr {
namespace {

// Only answers that need no network: numeric addresses and the empty name.
TEST(SystemNameService, AnswersNumericAddressesWithoutANetwork) {
  NameService& names = SystemNameService();
  EXPECT_EQ(names.FirstIPv4("127.0.0.1"), (IPv4Address{127, 0, 0, 1}));
  EXPECT_EQ(names.FirstIPv4("200.255.0.9"), (IPv4Address{200, 255, 0, 9}));
  EXPECT_EQ(names.FirstIPv4(""), std::nullopt);
}

}  // namespace
}  // namespace hr
