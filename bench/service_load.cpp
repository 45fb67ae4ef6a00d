// hrservice under load: many keep-alive clients making small calls, beside a
// bare cpp-httplib server that answers the same bytes with no work at all.
#include <httplib.h>

#include <algorithm>
#include <barrier>
#include <stdexcept>
#include <thread>

#include "bench/bench.h"
#include "bench/curl_fetch.h"
#include "service/demo_data.h"
#include "service/http_server.h"
#include "service/service_test_support.h"

namespace hr::bench {

namespace {

constexpr int kClients = 50;

// A server configured as the service's is (worker pool, keep-alive) that
// answers every POST with one prebuilt body.
class BareServer {
 public:
  explicit BareServer(std::string answer) : answer_(std::move(answer)) {
    // A worker stays with a keep-alive connection while it is open, so there must be more workers
    // than the 50 clients or some would wait for a turn. With 8 hardware threads this gives 64,
    // with 32 it gives 128.
    const size_t threads = std::max<size_t>(64, 4 * std::thread::hardware_concurrency());
    // The server takes ownership of the pool and deletes it.
    server_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server_.set_keep_alive_timeout(5);
    // After 100 requests the server closes the connection, so a client making 1000 calls
    // reconnects several times within the measured run.
    server_.set_keep_alive_max_count(100);
    server_.set_tcp_nodelay(true);  // as the service sets it
    // Workers read answer_ at the same time without a lock, which holds only because it never
    // changes after construction.
    server_.Post(kServicePath, [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(answer_, "text/xml; charset=utf-8");
    });
    // The system picks a free port. Binding before the thread starts makes the port known at once
    // and lets a failure throw while there is no thread to join.
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind the bare server");
    // Listening blocks until stop, hence the thread. The wait below means that the port already
    // accepts connections when the constructor returns.
    serving_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~BareServer() {
    // Must come before the join, which would otherwise wait for a listener that never returns.
    server_.stop();
    serving_.join();
  }
  int port() const { return port_; }

 private:
  std::string answer_;
  httplib::Server server_;
  std::thread serving_;
  int port_ = 0;
};

std::string UrlOf(int port) { return "http://127.0.0.1:" + std::to_string(port) + kServicePath; }

// The wall time of a whole batch and the time of each single call in it, all clients together.
struct Load {
  double seconds = 0;
  std::vector<double> latencies;
};

// kClients threads, each on its own connection, each making calls requests
// once all are ready.
Load RunLoad(const std::string& url, const std::string& action, const std::string& body, int calls) {
  // One vector for each client, so the threads record without a lock.
  std::vector<std::vector<double>> latencies(kClients);
  // The extra place is for the calling thread, which is released with the clients and then starts
  // the clock.
  std::barrier start(kClients + 1);
  // Meeting here ends the clock when the last client finishes, before any thread closes its
  // connection and exits.
  std::barrier done(kClients + 1);
  std::vector<std::thread> clients;
  std::atomic<int> failures{0};
  for (int c = 0; c < kClients; ++c) {
    // c is copied because the loop goes on changing it; everything else is shared by reference and
    // outlives the threads, which are joined below.
    clients.emplace_back([&, c] {
      CurlFetch fetch;
      try {
        fetch.Post(url, action, body);  // connects before the clock starts
      } catch (const std::exception&) {
        // Counted instead of rethrown: an exception leaving a thread ends the process, and a
        // client that missed a barrier would leave the rest waiting forever.
        ++failures;
      }
      // Reserved before the start so that no reallocation falls into the measured calls.
      latencies[c].reserve(calls);
      start.arrive_and_wait();
      for (int i = 0; i < calls; ++i) {
        const double t = Now();
        try {
          fetch.Post(url, action, body);
        } catch (const std::exception&) {
          ++failures;
        }
        latencies[c].push_back(Now() - t);
      }
      done.arrive_and_wait();
    });
  }
  start.arrive_and_wait();
  const double t0 = Now();
  done.arrive_and_wait();
  Load load;
  load.seconds = Now() - t0;
  for (auto& t : clients) t.join();
  // Thrown only after the joins, since destroying a thread that is still joinable ends the
  // process. One failed call rejects the whole batch.
  if (failures) throw std::runtime_error(std::to_string(failures.load()) + " calls under load failed");
  for (auto& l : latencies) load.latencies.insert(load.latencies.end(), l.begin(), l.end());
  return load;
}

void Measure(const Options& opts, Rows& rows, int service_port, const char* mode, const std::string& operation,
             const std::string& body) {
  const std::string action = "Corvanetix WebService/" + operation;
  CurlFetch probe;
  // The service's real answer becomes the bare server's body, so both sides send the same content
  // and differ only in the work behind it.
  const std::string answer = probe.Post(UrlOf(service_port), action, body);
  BareServer bare(answer);
  // Calls for each client: 50 clients make 50000 calls a round, or 2000 in a quick run.
  const int calls = opts.quick ? 40 : 1000;
  // A short run of each first, so neither starts cold.
  RunLoad(UrlOf(bare.port()), action, body, 10);
  RunLoad(UrlOf(service_port), action, body, 10);
  // Three rounds in turns: a loaded machine drifts, and each round shows it to
  // both alike. The median round of each counts.
  std::vector<Load> floors, loads;
  for (int round = 0; round < 3; ++round) {
    floors.push_back(RunLoad(UrlOf(bare.port()), action, body, calls));
    loads.push_back(RunLoad(UrlOf(service_port), action, body, calls));
  }
  auto median = [](std::vector<Load>& runs) -> const Load& {
    // Sorts the caller's vector in place and returns a reference into it, so floors and loads must
    // stay untouched while the results are in use. Of three rounds index 1 is the median by wall
    // time.
    std::sort(runs.begin(), runs.end(), [](const Load& a, const Load& b) { return a.seconds < b.seconds; });
    return runs[runs.size() / 2];
  };
  const Load& floor = median(floors);
  const Load& load = median(loads);

  Row r;
  r.name = "service";
  r.mode = mode;
  // Items are calls, so the row's rate is calls per second; bytes is the size of a single answer,
  // not the total sent.
  r.items = static_cast<int64_t>(load.latencies.size());
  r.bytes = static_cast<int64_t>(answer.size());
  r.seconds = load.seconds;
  r.floor_seconds = floor.seconds;
  // Percentiles come from the median round alone, not from the three rounds pooled, so they belong
  // to the same run as the seconds.
  r.p50_seconds = Percentile(load.latencies, 0.5);
  r.p99_seconds = Percentile(load.latencies, 0.99);
  r.floor_per_second = static_cast<double>(floor.latencies.size()) / floor.seconds;
  r.floor_p50_seconds = Percentile(floor.latencies, 0.5);
  r.floor_p99_seconds = Percentile(floor.latencies, 0.99);
  rows.push_back(std::move(r));
}

}  // namespace

void RunServiceLoad(const Options& opts, Rows& rows) {
  if (!opts.Wants("service")) return;
  testing::RunningService service;
  testing::SoapCaller caller(service.port());
  const testing::SoapAnswer login =
      caller.Call("Login", {{"user", kDemoUser}, {"pasword", "demo"}});
  // The login result is the person's number as text, used below both as the session and as the key
  // of the row queried.
  const int session = std::atoi(login.result.c_str());
  if (session != kDemoPerson) throw std::runtime_error("the demo login failed: " + login.fault_string);

  // A call without arguments; the query after it adds a statement for a single row.
  Measure(opts, rows, service.port(), "GetApplicationId", "GetApplicationId",
          testing::SoapRequest("GetApplicationId", {}));
  const std::string envelope =
      testing::Envelope(session, "select A0101 from A01Short where A0188=" + std::to_string(session), "2011XE4");
  Measure(opts, rows, service.port(), "one-row query", "D_ExecuteQueryWithNoFielInfo",
          testing::SoapRequest("D_ExecuteQueryWithNoFielInfo", {{"sqlText", envelope}}));
}

}  // namespace hr::bench
