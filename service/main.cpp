// hrservice: the stand-in HR web service.
//
//   hrservice --db FILE [--listen HOST:PORT] [--answers plain|base64|cipher]
//             [--threads] [--title TEXT] [--demo] [--log FILE|-] [--version]
//
// Exit status 0 after SIGINT or SIGTERM, 1 on a failure ("error: MESSAGE" on
// stderr), 2 on a usage error.
#include <csignal>
#include <cstdio>
#include <string_view>
#include <pthread.h>
#include <memory>
#include <thread>

#include "cipher/crack.h"
#include "service/demo_data.h"
#include "service/http_server.h"
#include "service/request_log.h"
#include "hr_version.h"

namespace {

int Serve(const hr::ServiceOptions& options) {
  if (options.answers == hr::AnswerMode::kCipher) {
    hr::CrackEncryptStr("probe");  // no keys: fail now, not at the first answer
  }
  std::unique_ptr<hr::RequestLog> log;
  if (options.log_path) log = std::make_unique<hr::RequestLog>(*options.log_path);
  hr::Store store(options.db_path, options.demo, options.store);
  if (options.demo) hr::WriteDemoData(store);
  hr::HrService service(options, store);
  hr::ServiceServer server(service, options, log.get());
  server.Bind();

  // Signals are taken by this thread only; the server's threads never see them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  std::thread serving([&] { server.Run(); });
  std::printf("listening on %s\n", server.Address().c_str());
  std::fflush(stdout);
  if (log) log->Note("listening on " + server.Address());

  int signal = 0;
  sigwait(&stop_signals, &signal);
  const std::string how = signal == SIGINT ? "SIGINT" : "SIGTERM";
  service.CancelStatements();
  const bool clean = server.Stop();
  const std::string stopped = "stopped on " + how + (clean ? "" : " with requests still running");
  std::printf("%s\n", stopped.c_str());
  std::fflush(stdout);
  if (log) log->Note(stopped);
  if (!clean) {
    // A handler that does not end must not hold the process past its promised
    // stop; the store is only read by clients, so nothing is lost.
    serving.detach();
    std::quick_exit(0);
  }
  serving.join();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  hr::ServiceOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
      std::fputs(hr::kServiceUsage, stdout);
      return 0;
    }
    if (std::string_view(argv[i]) == "--version") {
      std::fputs("hrservice " HR_VERSION "\n", stdout);
      return 0;
    }
  }
  try {
    options = hr::ParseServiceOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const hr::UsageError& e) {
    std::fprintf(stderr, "%s\n%s", e.what(), hr::kServiceUsage);
    return 2;
  }
  try {
    return Serve(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
}
