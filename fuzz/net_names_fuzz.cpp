// The service address comes from the host's settings as any text. The first
// byte says whether the fake name service resolves the host; the rest is the
// address in UTF-16.
#include <cstdint>

#include "environment/net_names.h"
#include "fuzz/fuzz_input.h"
#include "platform/netdb/netdb.h"

namespace {

using namespace hr;

// Resolves every name when told to, to an address made of the name's length
// and first bytes; never asks a network.
class FakeNames : public NameService {
 public:
  std::optional<IPv4Address> FirstIPv4(const std::string& host) override {
    if (!resolves) return std::nullopt;
    IPv4Address ip{static_cast<uint8_t>(host.size()), 0, 0, 0};
    for (size_t i = 0; i < host.size() && i < 3; ++i) ip[i + 1] = static_cast<uint8_t>(host[i]);
    dotted = u"";
    for (uint8_t b : ip) dotted += (dotted.empty() ? u"" : u".") + IntToStr(b);
    return ip;
  }
  bool resolves = false;
  String dotted;  // the last answer
};

FakeNames g_names;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("HR_ANSI_CODEPAGE", "CP936", 1);
  SetNameService(&g_names);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  g_names.resolves = in.Byte() & 1;
  const String address = in.RestUtf16();

  String result;
  UrlHostToIP(address, result);
  if (!g_names.resolves) {
    HR_FUZZ_CHECK(result == address);
  } else {
    // The upper-cased address, its host replaced where it stands.
    HR_FUZZ_CHECK(result == UpperCase(address) || result.find(g_names.dotted) != String::npos);
  }

  String resolved;
  const bool ok = ResolveHostIP(ToAnsi(address), resolved);
  HR_FUZZ_CHECK(ok == g_names.resolves);
  HR_FUZZ_CHECK(ok ? resolved.size() >= 7 && resolved.size() <= 15 : resolved == FromAnsi(ToAnsi(address)));
  return 0;
}
