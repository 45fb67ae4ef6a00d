#include "environment/net_names.h"

#include <chrono>
#include <cstdio>
#include <random>

#include "platform/host/host.h"
#include "platform/netdb/netdb.h"

namespace hr {
namespace {

constexpr int kRandomDigits = 31;

// The process's generator, seeded from the clock on first use.
std::mt19937& Random() {
  static std::mt19937 engine(static_cast<std::mt19937::result_type>(
      std::chrono::system_clock::now().time_since_epoch().count()));
  return engine;
}

String TwoDigits(int value) {
  String text = IntToStr(value);
  return text.size() < 2 ? u"0" + text : text;
}

// Where the host part begins: after a leading scheme, so that a host whose
// name also occurs in the scheme ("HTTP") is found where it stands.
size_t HostSearchStart(StringView u) {
  size_t i = 0;
  while (i < u.size() && u[i] <= u' ') ++i;
  for (StringView scheme : {StringView(u"HTTP://"), StringView(u"HTTPS://")})
    if (u.substr(i, scheme.size()) == scheme) return i + scheme.size();
  return 0;
}

// The text before the first c, unless c stands first (or nowhere).
String CutAtFirst(const String& text, char16_t c) {
  size_t p = text.find(c);
  return p == String::npos || p == 0 ? text : text.substr(0, p);
}

}  // namespace

String NewRequestId() {
  const LocalDateTime now = Host().Now();
  String id = IntToStr(now.year) + TwoDigits(now.month) + TwoDigits(now.day) + IntToStr(now.hour) +
              IntToStr(now.minute) + IntToStr(now.second) + IntToStr(now.millisecond);
  std::uniform_int_distribution<int> digit(0, 9);
  for (int i = 0; i < kRandomDigits; ++i) id += static_cast<char16_t>(u'0' + digit(Random()));
  return id;
}

bool ResolveHostIP(const AnsiString& host, String& address) {
  address = FromAnsi(host);
  std::optional<IPv4Address> ip = Names().FirstIPv4(host);
  if (!ip) return false;
  char dotted[16];
  std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", unsigned{(*ip)[0]}, unsigned{(*ip)[1]},
                unsigned{(*ip)[2]}, unsigned{(*ip)[3]});
  address = FromUtf8(dotted);
  return true;
}

void UrlHostToIP(const String& address, String& result) {
  const String u = UpperCase(address);
  String h = ReplaceAll(ReplaceAll(ReplaceAll(u, u" ", u""), u"HTTP://", u""), u"HTTPS://", u"");
  h = CutAtFirst(CutAtFirst(h, u'/'), u':');

  String ip;
  if (!ResolveHostIP(ToAnsi(Trim(h)), ip)) {
    result = address;
    return;
  }
  result = u;
  size_t at = u.find(h, HostSearchStart(u));
  if (at != String::npos) result.replace(at, h.size(), ip);
}

}  // namespace hr
