// hrservice: the stand-in HR web service.
//
//   hrservice --db FILE [--listen HOST:PORT] [--answers plain|base64|cipher]
//             [--threads] [--title TEXT] [--demo] [--version]
//
// Exit status 0 after SIGINT or SIGTERM, 1 on a failure ("error: MESSAGE" on
// stderr), 2 on a usage error.
#include <csignal>
#include <cstdio>
#include <string_view>
#include <pthread.h>
#include <thread>

#include "cipher/crack.h"
#include "service/demo_data.h"
#include "service/http_server.h"
#include "hr_version.h"

namespace {

int Serve(const hr::ServiceOptions& options) {
  if (options.answers == hr::AnswerMode::kCipher) {
    hr::CrackEncryptStr("probe");  // no keys: fail now, not at the first answer
  }
  hr::Store store(options.db_path, options.demo,
                  options.store);
  if (options.demo) hr::WriteDemoData(store);
  hr::HrService service(options, store);
  hr::ServiceServer server(service, options);
  server.Bind();

  // Signals are taken by this thread only; the server's threads never see them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  bool served = true;
  std::thread serving([&] { served = server.Run(); });
  std::printf("listening on %s\n", server.Address().c_str());
  std::fflush(stdout);

  int signal = 0;
  sigwait(&stop_signals, &signal);
  service.CancelStatements();
  server.Stop();
  serving.join();
  if (!served) {
    std::fprintf(stderr, "error: the server stopped serving\n");
    return 1;
  }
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
