// OpenSQL and SetRptID over loopback, each beside the floor: the same request
// and the same answer bytes fetched with libcurl into memory and nothing else,
// and for the modes whose decoding is bound to one stream of work, that work
// alone as well (see Floor).
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "bench/answer_server.h"
#include "bench/answers.h"
#include "bench/bench.h"
#include "bench/curl_fetch.h"
#include "cipher/crack.h"
#include "client/connection.h"
#include "client/hr_web_service_client.h"
#include "client/query.h"
#include "module/include/hrreport_module.h"
#include "platform/base64/base64.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dynlib/dynlib.h"
#include "platform/memory/memory.h"
#include "platform/text/text.h"

namespace hr::bench {

namespace {

constexpr const char* kQueryAction = "Corvanetix WebService/D_ExecuteQueryWithNoFielInfo";
constexpr size_t kMB = size_t{1} << 20;

// The answer flags a host sets for each mode (ClientLogin leaves base64 on).
void SetMode(THRWebServiceClient& client, Mode mode) {
  client.ZipAnswers = mode == Mode::kZip;
  client.PlainAnswers = mode == Mode::kPlain;
  client.AnswerBase64 = mode != Mode::kCipher;
}

struct Pair {
  std::vector<double> seconds, floor_seconds;
  int64_t peak = 0, floor_peak = 0;
};

// Runs the floor and the measurement in turns, so a drift of the machine
// touches both alike. floor answers its own seconds: it may be more than one
// piece of work, timed apart.
Pair Alternate(int reps, const std::function<double()>& floor, const std::function<void()>& prepare,
               const std::function<void()>& run) {
  Pair p;
  for (int i = 0; i < reps; ++i) {
    double floor_seconds = 0;
    const Measured f = MeasureOnce([&] { floor_seconds = floor(); });
    prepare();
    const Measured m = MeasureOnce(run);
    p.floor_seconds.push_back(floor_seconds);
    p.seconds.push_back(m.seconds);
    p.floor_peak = std::max(p.floor_peak, f.peak_added);
    p.peak = std::max(p.peak, m.peak_added);
  }
  return p;
}

// zlib's own inflate of a whole stream in one call, into room of the size it
// inflates to, which is known here: the least that inflating it costs.
void InflateWhole(const std::string& stream, size_t inflated) {
  std::unique_ptr<char[]> out(new char[inflated]);
  AdviseLargeBuffer(out.get(), inflated);
  auto size = static_cast<uLongf>(inflated);
  if (uncompress(reinterpret_cast<Bytef*>(out.get()), &size, reinterpret_cast<const Bytef*>(stream.data()),
                 static_cast<uLong>(stream.size())) != Z_OK ||
      size != inflated)
    throw std::runtime_error("the bench's compressed answer did not inflate");
}

// What an answer of each mode is measured against: its transfer, and where
// the mode's decoding is one stream of work that no thread can share (the
// cipher's key chain, an inflate), that work too. A ciphered answer cannot
// come in faster than its transfer nor be deciphered faster than its chain,
// so its floor is the slower of the two; an inflate can only start once its
// stream is whole, so a compressed answer's floor is the sum.
struct Floor {
  const char* kind;
  std::function<double()> once;  // seconds of one go
};

Floor FloorFor(Mode mode, const std::function<void()>& transfer, const std::string& text, size_t packet_bytes) {
  const auto transfer_time = [transfer] { return TimeOnce(transfer); };
  switch (mode) {
    case Mode::kCipher:
      return {"max(transfer, decipher chain)", [transfer_time, &text] {
                const double received = transfer_time();
                const double chain = TimeOnce([&] { (void)TCrackObj().Decrypt(std::string_view(text)); });
                return std::max(received, chain);
              }};
    case Mode::kZip: {
      auto stream = std::make_shared<const std::string>(Base64Decode(text));
      return {"transfer + inflate", [transfer_time, stream, packet_bytes] {
                return transfer_time() + TimeOnce([&] { InflateWhole(*stream, packet_bytes); });
              }};
    }
    case Mode::kPlain:
    case Mode::kBase64: break;
  }
  return {"transfer", transfer_time};
}

Row RowOf(const char* name, Mode mode, int64_t bytes, int64_t packet_bytes, const Pair& p) {
  Row r;
  r.name = name;
  r.mode = ModeName(mode);
  r.bytes = bytes;
  r.seconds = Median(p.seconds);
  r.floor_seconds = Median(p.floor_seconds);
  r.peak_rss_bytes = p.peak;
  r.floor_peak_rss_bytes = p.floor_peak;
  r.packet_bytes = packet_bytes;
  return r;
}

int RepsFor(size_t bytes, bool quick) {
  if (quick) return 3;
  return static_cast<int>(std::clamp<size_t>((64 * kMB) / bytes, 3, 15));
}

void OpenSqlRows(const Options& opts, AnswerServer& server, THRWebServiceClient& client, Rows& rows,
                 std::optional<double>& transfer_rate) {
  CurlFetch floor;
  const std::vector<size_t> sizes = opts.quick ? std::vector<size_t>{1 * kMB, 4 * kMB}
                                               : std::vector<size_t>{1 * kMB, 16 * kMB, 64 * kMB};
  const String statement = u"select A0188,A0101,DEPT,SALARY,HIRED from BENCH_PEOPLE";
  for (size_t size : sizes) {
    // The compressed answer carries the base64 answer's packet: the same rows
    // in fewer bytes.
    const Packet base64_packet = MakeRowsPacket(PacketBytesFor(size, Mode::kBase64));
    for (Mode mode : kModes) {
      const Packet own = (mode == Mode::kBase64 || mode == Mode::kZip)
                             ? Packet{}
                             : MakeRowsPacket(PacketBytesFor(size, mode));
      const Packet& packet = own.text.empty() ? base64_packet : own;
      const std::string text = Wrap(packet.text, mode);
      const std::string answer = QueryAnswer(text);
      server.SetQueryAnswer(&answer);
      SetMode(client, mode);

      std::unique_ptr<TClientDataSet> dataset;
      auto prepare = [&] { dataset = std::make_unique<TClientDataSet>(); };
      auto run = [&] { OpenSQL(client, statement, *dataset); };
      prepare();
      run();  // warms the connection and shows the answer loads
      if (!dataset->Active() || dataset->RecordCount() != packet.rows)
        throw std::runtime_error(std::string("the ") + ModeName(mode) + " answer did not load");
      const std::string request = server.LastQueryRequest();
      floor.Post(server.Url(), kQueryAction, request);

      const Floor floor_of_mode = FloorFor(
          mode,
          [&] {
            floor.Post(server.Url(), kQueryAction, request);
            floor.Release();
          },
          text, packet.text.size());
      const Pair p = Alternate(RepsFor(size, opts.quick), floor_of_mode.once, prepare, run);
      dataset.reset();
      Row& row = rows.emplace_back(RowOf("opensql", mode, static_cast<int64_t>(answer.size()),
                                         static_cast<int64_t>(packet.text.size()), p));
      row.floor_kind = floor_of_mode.kind;
      if (mode == Mode::kPlain) transfer_rate = static_cast<double>(answer.size()) / Median(p.floor_seconds);
      server.SetQueryAnswer(nullptr);
    }
  }
}

void SetRptIdRow(const Options& opts, AnswerServer& server, THRWebServiceClient& client, Rows& rows) {
  constexpr int32_t kReport = 42;
  const size_t template_bytes = (opts.quick ? 2 : 10) * kMB;
  const Packet packet = MakeReportPacket(kReport, template_bytes);
  const std::string answer = QueryAnswer(Wrap(packet.text, Mode::kBase64));
  server.SetQueryAnswer(&answer);
  SetMode(client, Mode::kBase64);

  DynamicLibrary module(FromUtf8(HR_MODULE_DEFAULT_PATH));
  auto set_client = reinterpret_cast<SetHRWebServiceClientProc>(module.Symbol("SetHRWebServiceClient"));
  auto set_rpt_id = reinterpret_cast<SetRptIDProc>(module.Symbol("SetRptID"));
  auto user_double = reinterpret_cast<GetUserDoubleProc>(module.Symbol("GetUserDouble"));
  set_client(&client);
  auto run = [&] { set_rpt_id(kReport); };
  run();
  if (user_double(1) != 2) throw std::runtime_error("SetRptID did not open the bench template");

  CurlFetch floor;
  const std::string request = server.LastQueryRequest();
  floor.Post(server.Url(), kQueryAction, request);
  const Pair p = Alternate(
      opts.quick ? 3 : 7,
      [&] {
        return TimeOnce([&] {
          floor.Post(server.Url(), kQueryAction, request);
          floor.Release();
        });
      },
      [] {}, run);
  Row r = RowOf("setrptid", Mode::kBase64, static_cast<int64_t>(answer.size()),
                static_cast<int64_t>(packet.text.size()), p);
  r.floor_kind = "transfer";
  r.mode = "base64 10MB cll";
  if (opts.quick) r.mode = "base64 2MB cll";
  rows.push_back(std::move(r));
  set_client(nullptr);
  server.SetQueryAnswer(nullptr);
}

// The floor's rate alone, for the pieces to compare with when the end-to-end
// rows are filtered out.
double TransferRate(const Options& opts, AnswerServer& server) {
  const size_t size = (opts.quick ? 4 : 64) * kMB;
  const std::string answer = QueryAnswer(Wrap(MakeRowsPacket(PacketBytesFor(size, Mode::kPlain)).text, Mode::kPlain));
  server.SetQueryAnswer(&answer);
  CurlFetch floor;
  std::vector<double> seconds;
  for (int i = 0; i < 4; ++i)
    seconds.push_back(TimeOnce([&] { floor.Post(server.Url(), kQueryAction, "<bench/>"); }));
  seconds.erase(seconds.begin());  // the first one connects
  server.SetQueryAnswer(nullptr);
  return static_cast<double>(answer.size()) / Median(seconds);
}

}  // namespace

void RunEndToEnd(const Options& opts, Rows& rows, std::optional<double>& transfer_rate) {
  const bool want_open = opts.Wants("opensql"), want_report = opts.Wants("setrptid");
  AnswerServer server;
  if (!want_open) transfer_rate = TransferRate(opts, server);
  if (!want_open && !want_report) return;
  THRWebServiceClient client;
  client.WebServiceURL = FromUtf8(server.Url());
  Connect(client, String(), String());
  if (!client.Connected) throw std::runtime_error("the client did not connect to the answer server");
  client.UserA0188 = 1001;
  if (want_open) OpenSqlRows(opts, server, client, rows, transfer_rate);
  if (want_report) SetRptIdRow(opts, server, client, rows);
  CurrentClient = nullptr;  // the client goes with this scope
}

}  // namespace hr::bench
