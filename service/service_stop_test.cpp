// hrservice as a process: it stops on SIGTERM and SIGINT with status 0 within
// 2 s whatever its clients are doing, says so in a line, logs requests without
// their secrets, and names the cause when it cannot start.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "service/demo_data.h"
#include "service/service_test_support.h"

// POSIX leaves this declaration to the program; the child is started with the same environment as
// the test.
extern char** environ;

namespace hr::testing {
namespace {

using Clock = std::chrono::steady_clock;

// hrservice started with a fresh demo database, its stdout and stderr read.
class ServiceProcess {
 public:
  // Extra arguments follow the defaults. A caller's own --listen replaces the default one, whose
  // port 0 lets the system choose a free port.
  explicit ServiceProcess(const TempDir& dir, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {HRSERVICE_PATH, "--db", dir.path() + "/hr.db", "--demo"};
    if (std::find(extra.begin(), extra.end(), "--listen") == extra.end()) {
      args.insert(args.end(), {"--listen", "127.0.0.1:0"});
    }
    args.insert(args.end(), extra.begin(), extra.end());
    // These pointers lead into the strings of args, so args must not change between this loop and
    // the spawn.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("cannot start hrservice");
    }
    posix_spawn_file_actions_destroy(&actions);
    // The write ends now belong to the child alone; with the parent's copies open, the pipes would
    // never report end of file.
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
    // A blocking read would wait for output and carry WaitListening and Exited past their
    // deadlines.
    fcntl(out_, F_SETFL, O_NONBLOCK);
    fcntl(err_, F_SETFL, O_NONBLOCK);
  }
  ~ServiceProcess() {
    // After Exited has reaped the child, pid_ is -1, which kill would take as every process it may
    // signal.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
    close(err_);
  }

  // The port from the "listening on" line; 0 when the process ended first.
  int WaitListening() {
    // Running out of these 20 seconds also answers 0.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
      Read();
      const size_t at = out_text_.find("listening on http://127.0.0.1:");
      // The newline must have arrived too, or a line read in two pieces could yield only the first
      // digits of the port.
      if (at != std::string::npos && out_text_.find('\n', at) != std::string::npos) {
        // The text searched for is 30 characters long, so the digits start right after it; atoi
        // stops at the first character that is no digit.
        return std::atoi(out_text_.c_str() + at + 30);
      }
      // This check is also the pause between two reads.
      if (Exited(std::chrono::milliseconds(20))) return 0;
    }
    return 0;
  }

  // True once the process has ended within the time; status() then holds it.
  bool Exited(std::chrono::milliseconds within) {
    const auto deadline = Clock::now() + within;
    // The body runs at least once, so even a zero time checks the process. Once it is reaped,
    // later calls return true without calling waitpid again.
    do {
      int status = 0;
      if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        status_ = status;
      }
      if (pid_ < 0) {
        // Output written just before the end is still in the pipes and is collected here, so out()
        // and err() are complete when this returns true.
        Read();
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (Clock::now() < deadline);
    return false;
  }

  // Call this only before Exited has returned true, since pid_ names no single process afterwards.
  void Signal(int signal) { kill(pid_, signal); }
  int status() const { return status_; }
  const std::string& out() const { return out_text_; }
  const std::string& err() const { return err_text_; }

 private:
  // Takes what both pipes hold at the moment: read gives 0 at end of file and -1 when nothing is
  // there, and either ends the loop.
  void Read() {
    char buffer[4096];
    for (auto [fd, text] : {std::pair{out_, &out_text_}, std::pair{err_, &err_text_}}) {
      ssize_t n;
      while ((n = read(fd, buffer, sizeof buffer)) > 0) text->append(buffer, static_cast<size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  // The raw status from waitpid, to be taken apart with WIFEXITED and WEXITSTATUS.
  int status_ = -1;
  std::string out_text_, err_text_;
};

// The blank line that ends the head is left to the caller, so a test can also send a head that
// stays unfinished.
std::string Head(const std::string& extra) {
  return std::string("POST ") + kServicePath + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra;
}

TEST(ServiceStopTest, EndsWithStatusZeroWithinTwoSecondsWhateverTheClientsDo) {
  struct Case {
    const char* what;
    int signal;
    // Leaves the service busy; runs on its own thread while the service stops.
    std::function<void(int port, const std::atomic<bool>& stop)> client;
  };
  const Case cases[] = {
      {"no client", SIGTERM, nullptr},
      {"an idle keep-alive connection", SIGINT,
       [](int port, const std::atomic<bool>& stop) {
         SoapCaller caller(port);
         caller.Call("GetApplicationId");
         while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(10));
       }},
      {"a half-sent request", SIGTERM,
       [](int port, const std::atomic<bool>& stop) {
         RawConnection c(port);
         // Five of the 1000 announced bytes are sent, so the service is left waiting for the rest.
         c.Send(Head("Content-Length: 1000\r\n\r\n<soap"));
         while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(10));
       }},
      {"a byte every 100 ms", SIGTERM,
       [](int port, const std::atomic<bool>& stop) {
         RawConnection c(port);
         const std::string head = Head("Content-Length: 100000\r\n\r\n");
         // Send returning false ends the loop once the connection is gone; 300 rounds of 100 ms
         // bound it to about 30 s otherwise.
         for (size_t i = 0; !stop && i < 300 && c.Send(i < head.size() ? head.substr(i, 1) : "x"); ++i) {
           std::this_thread::sleep_for(std::chrono::milliseconds(100));
         }
       }},
      {"a long statement", SIGTERM,
       [](int port, const std::atomic<bool>&) {
         SoapCaller caller(port);
         const int session = std::atoi(caller.Call("Login", {{"user", kDemoUser}, {"pasword", "demo"}}).result.c_str());
         // Counting to two billion outlasts the pause before the signal. The call returns only
         // when the service answers or drops the connection, so this client does not look at stop.
         caller.Call("D_ExecuteQueryWithNoFielInfo",
                     {{"sqlText", Envelope(session,
                                           "with recursive n(i) as (select 1 union all select i + 1 from n "
                                           "where i < 2000000000) select count(*) from n",
                                           "2011XE4")}});
       }},
      {"a client that reads nothing of a large answer", SIGTERM,
       [](int port, const std::atomic<bool>& stop) {
         RawConnection c(port);
         std::string requests;
         const std::string body = SoapRequest("GetApplicationId", {});
         // All requests go down one connection and no answer is read, so the answers pile up on
         // the way to the client.
         for (int i = 0; i < 20000; ++i) {
           requests += Head("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n") + body;
         }
         c.Send(requests);
         while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(10));
       }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ServiceProcess service(dir);
    const int port = service.WaitListening();
    ASSERT_GT(port, 0) << c.what << ": " << service.err();
    std::atomic<bool> stop{false};
    std::thread client;
    if (c.client) {
      client = std::thread([&] { c.client(port, stop); });
      // Gives the client time to bring the service into the state under test before the signal
      // arrives.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    const auto signalled = Clock::now();
    service.Signal(c.signal);
    // The wait is longer than the 2 s allowed, so a stop that is slightly late is reported with
    // its time and not as a hang.
    const bool exited = service.Exited(std::chrono::seconds(3));
    const auto took = Clock::now() - signalled;
    // The client is released and joined before the first ASSERT, which may leave the function:
    // destroying a thread that is still joinable would terminate the test program.
    stop = true;
    if (client.joinable()) client.join();
    ASSERT_TRUE(exited) << c.what;
    EXPECT_LT(took, std::chrono::seconds(2)) << c.what;
    EXPECT_TRUE(WIFEXITED(service.status()) && WEXITSTATUS(service.status()) == 0) << c.what << ": " << service.err();
    EXPECT_NE(service.out().find(c.signal == SIGINT ? "stopped on SIGINT" : "stopped on SIGTERM"), std::string::npos)
        << c.what << ": " << service.out();
  }
}

TEST(ServiceStopTest, LogsEachRequestWithoutItsSecrets) {
  TempDir dir;
  const std::string log = dir.path() + "/requests.log";
  {
    ServiceProcess service(dir, {"--log", log});
    const int port = service.WaitListening();
    ASSERT_GT(port, 0) << service.err();
    SoapCaller caller(port);
    const int session = std::atoi(caller.Call("Login", {{"user", kDemoUser}, {"pasword", "demo"}}).result.c_str());
    caller.Call("D_ExecuteQueryWithNoFielInfo", {{"sqlText", Envelope(session, "select 'SECRET-STATEMENT'", "2011XE4")}});
    caller.Call("Login", {{"user", kDemoUser}, {"pasword", "SECRET-PASSWORD"}});
    service.Signal(SIGTERM);
    // The log is read only after the process has ended, so its last line is in the file.
    ASSERT_TRUE(service.Exited(std::chrono::seconds(3)));
  }
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  const std::string lines = text.str();
  EXPECT_NE(lines.find(" 127.0.0.1 Login 200 "), std::string::npos) << lines;
  EXPECT_NE(lines.find(" 127.0.0.1 D_ExecuteQueryWithNoFielInfo 200 "), std::string::npos) << lines;
  EXPECT_NE(lines.find("stopped on SIGTERM"), std::string::npos) << lines;
  // One search covers both markers, the one in the statement and the one in the refused password.
  EXPECT_EQ(lines.find("SECRET"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("demo"), std::string::npos) << lines;
}

TEST(ServiceStopTest, AnAddressInUseIsNamedAsTheCause) {
  TempDir dir, other;
  ServiceProcess first(dir);
  const int port = first.WaitListening();
  ASSERT_GT(port, 0) << first.err();
  // The second process has a database of its own, so the port is all that the two share. The first
  // must still be running here.
  ServiceProcess second(other, {"--listen", "127.0.0.1:" + std::to_string(port)});
  ASSERT_TRUE(second.Exited(std::chrono::seconds(10)));
  EXPECT_EQ(WEXITSTATUS(second.status()), 1);
  EXPECT_NE(second.err().find("cannot listen on 127.0.0.1:" + std::to_string(port) + ": Address already in use"),
            std::string::npos)
      << second.err();
}

}  // namespace
}  // namespace hr::testing
