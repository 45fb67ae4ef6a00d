#include "environment/net_names.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/host/host.h"
#include "platform/netdb/netdb.h"

namespace hr {
namespace {

// A clock that always shows the same moment; nothing else of the host is used.
class FixedClock final : public HostServices {
 public:
  explicit FixedClock(LocalDateTime t) : t_(t) {}
  int MessageBox(const String&, const String&, MsgIcon) override { return 0; }
  void ProcessMessages() override {}
  void SetCursor(int) override {}
  int Cursor() const override { return kCrDefault; }
  void Sleep(uint32_t) override {}
  LocalDateTime Now() override { return t_; }

 private:
  LocalDateTime t_;
};

TEST(NewRequestId, DateTimeDigitsThenThirtyOneRandomOnes) {
  struct Case {
    LocalDateTime now;
    std::u16string prefix;
  };
  const Case cases[] = {
      {{2024, 3, 5, 9, 4, 7, 8}, u"20240305" u"9478"},
      {{2023, 12, 31, 23, 59, 59, 999}, u"20231231" u"235959999"},
      {{2025, 10, 1, 0, 0, 0, 0}, u"20251001" u"0000"},
  };
  for (const Case& c : cases) {
    FixedClock clock(c.now);
    HostServices* previous = SetHostServices(&clock);
    const String a = NewRequestId();
    const String b = NewRequestId();
    SetHostServices(previous);

    SCOPED_TRACE(ToUtf8(c.prefix));
    ASSERT_EQ(a.size(), c.prefix.size() + 31);
    EXPECT_EQ(a.substr(0, c.prefix.size()), c.prefix);
    EXPECT_EQ(a.find_first_not_of(u"0123456789"), String::npos);
    EXPECT_NE(a, b) << "the random digits repeat";
  }
}

// Names answered from a table, keyed as the resolver is asked (upper case).
class TableNames final : public NameService {
 public:
  std::optional<IPv4Address> FirstIPv4(const std::string& host) override {
    asked.push_back(host);
    auto it = table.find(host);
    return it == table.end() ? std::nullopt : std::optional<IPv4Address>(it->second);
  }
  std::map<std::string, IPv4Address> table = {
      {"HRSERVER", {10, 0, 0, 7}},
      {"HTTP", {10, 9, 9, 9}},
      {"192.168.1.20", {192, 168, 1, 20}},
      {"WIDE", {200, 255, 0, 1}},
  };
  std::vector<std::string> asked;
};

class NetNames : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = SetNameService(&names_); }
  void TearDown() override { SetNameService(previous_); }
  TableNames names_;
  NameService* previous_ = nullptr;
};

TEST_F(NetNames, UrlHostToIP) {
  struct Case {
    const char16_t* address;
    const char16_t* result;
  };
  const Case cases[] = {
      {u"http://HrServer:8080/HRWebApp1/NoLogin/HRWebService.asmx",
       u"HTTP://10.0.0.7:8080/HRWEBAPP1/NOLOGIN/HRWEBSERVICE.ASMX"},
      {u"HttpS://hrserver/svc", u"HTTPS://10.0.0.7/SVC"},
      {u"hrserver", u"10.0.0.7"},
      {u"  hrserver:81", u"  10.0.0.7:81"},
      // Only the host is replaced, not the same name further on.
      {u"http://hrserver/hrserver/x.asmx", u"HTTP://10.0.0.7/HRSERVER/X.ASMX"},
      // A host named like the scheme is found after the scheme.
      {u"http://http/a", u"HTTP://10.9.9.9/A"},
      {u"http://192.168.1.20:80/Svc", u"HTTP://192.168.1.20:80/SVC"},
      {u"http://wide/", u"HTTP://200.255.0.1/"},
      // The unresolvable stay exactly as given.
      {u"http://NoSuchHost:8080/Svc", u"http://NoSuchHost:8080/Svc"},
      // "/" first after the scheme: the whole rest is taken for the host.
      {u"http:///hrserver/Svc", u"http:///hrserver/Svc"},
      {u"", u""},
      // A blank inside the host: it resolves without the blank, but the
      // address does not hold that name, so only the case changes.
      {u"http://hr server/a", u"HTTP://HR SERVER/A"},
  };
  for (const Case& c : cases) {
    String result = u"stale";
    UrlHostToIP(c.address, result);
    EXPECT_EQ(ToUtf8(result), ToUtf8(c.result)) << ToUtf8(c.address);
  }
}

TEST_F(NetNames, ResolverIsAskedForTheTrimmedHostOnly) {
  String result;
  UrlHostToIP(u"https://hrserver\t:8080/x", result);
  EXPECT_EQ(names_.asked, std::vector<std::string>{"HRSERVER"});
  names_.asked.clear();
  UrlHostToIP(u"http:///abc:1/x", result);
  EXPECT_EQ(names_.asked, std::vector<std::string>{"/ABC"});
}

TEST_F(NetNames, ResolveHostIPKeepsTheHostOnFailure) {
  String address;
  EXPECT_TRUE(ResolveHostIP("WIDE", address));
  EXPECT_EQ(address, u"200.255.0.1");
  EXPECT_FALSE(ResolveHostIP("NOWHERE", address));
  EXPECT_EQ(address, u"NOWHERE");
}

}  // namespace
}  // namespace hr
