// How fast a large result comes in: the bare HTTP transfer over loopback (the
// floor), the same with the answer parsed, and with its text converted to the
// system's UTF-16; and the parse alone, for a plain and for an escaped text.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/soap/soap.h"
#include "platform/soap/testing/soap_test_server.h"

namespace hr {
namespace {

// Three benchmarks fetch the same 64 MiB text from one shared test server and two parse an
// envelope held in memory. Shared() builds server and client on the first call, which the
// benchmarks make before their timing loops, so the setup is not measured. The loops add up the
// bytes of their results and report them as throughput.
constexpr size_t kResultBytes = size_t{64} << 20;

// Base64 lines, as wrapped answers come.
std::string PlainText(size_t size) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve(size);
  // 7 and 64 have no common factor, so 64 steps visit the whole alphabet, and i / 64 shifts the
  // next round by one: i = 0 gives index 0, i = 64 gives 449 % 64 = 1.
  for (size_t i = 0; text.size() < size; ++i) {
    text += kAlphabet[(i * 7 + i / 64) % 64];
    if (i % 76 == 75) text += "\r\n";
  }
  // A line break added last can overshoot size by two bytes; this cuts it back.
  text.resize(size);
  return text;
}

// A data packet as unwrapped answers carry it: markup that travels escaped.
std::string PacketText(size_t size) {
  static constexpr std::string_view kRow = "<ROW A0188=\"1234\" A0101=\"\xe5\xbc\xa0\xe4\xb8\x89\" "
                                           "DEPT=\"R&amp;D\" NOTE=\"x &gt; y\"/>";
  // Whole rows are added, so the text may end up to one row past size.
  std::string text = "<?xml version=\"1.0\"?><DATAPACKET><ROWDATA>";
  while (text.size() < size) text += kRow;
  return text;
}

// The server is declared before rio, so it is destroyed after the client that talks to it.
struct Service {
  Service() {
    intf.name = "IBench";
    intf.name_space = "urn:bench";
    intf.default_soap_action = "urn:bench/%operationName%";
    // THTTPRIO::Invoke refuses an interface without this option.
    intf.options = ioDocument;
    server.Reply("Plain", {.body = SoapTestServer::Envelope("Plain", PlainText(kResultBytes))});
    rio.SetURL(server.Address());
  }
  SoapTestServer server;
  THTTPRIO rio;
  TInvokableInterface intf;
};

Service& Shared() {
  static Service service;
  return service;
}

void BM_HttpTransfer(benchmark::State& state) {
  Service& s = Shared();
  auto transport = NewHttpTransport();
  HttpRequest request;
  request.url = s.server.Url();
  request.headers = {{"SOAPAction", "\"urn:bench/Plain\""}};
  request.body = "<x/>";
  size_t bytes = 0;
  for (auto _ : state) {
    HttpResponse r = transport->Send(request, {});
    // Counts the whole envelope, while the SOAP benchmarks count only the text inside it.
    bytes += r.body.size();
    benchmark::DoNotOptimize(r.body.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_SoapCallParsed(benchmark::State& state) {
  Service& s = Shared();
  size_t bytes = 0;
  for (auto _ : state) {
    const TSoapAnswer answer = s.rio.Invoke(s.intf, {"Plain", {}});
    bytes += answer.Utf8().size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_SoapCallText(benchmark::State& state) {
  Service& s = Shared();
  size_t bytes = 0;
  for (auto _ : state) {
    const String text = s.rio.Invoke(s.intf, {"Plain", {}}).Text();
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void ParseOnly(benchmark::State& state, const std::string& envelope) {
  for (auto _ : state) {
    // The parser consumes its input, so an iteration needs a fresh copy; copying 64 MiB is kept
    // out of the measured time.
    state.PauseTiming();
    std::string body = envelope;
    state.ResumeTiming();
    const TSoapAnswer answer(std::move(body));
    benchmark::DoNotOptimize(answer.Utf8().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * envelope.size()));
}

void BM_ParsePlain(benchmark::State& state) {
  // Static because the library may run this function several times while it settles on an
  // iteration count.
  static const std::string envelope = SoapTestServer::Envelope("Plain", PlainText(kResultBytes));
  ParseOnly(state, envelope);
}

void BM_ParseEscapedPacket(benchmark::State& state) {
  static const std::string envelope = SoapTestServer::Envelope("Packet", PacketText(kResultBytes));
  ParseOnly(state, envelope);
}

// Wall-clock time, since much of a transfer is spent waiting, which CPU time would not show.
BENCHMARK(BM_HttpTransfer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SoapCallParsed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SoapCallText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParsePlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseEscapedPacket)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hr

BENCHMARK_MAIN();
