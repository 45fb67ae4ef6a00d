/*
 * Works on descriptors 1 and 2 directly rather than through stdio. WriteStdout therefore has to
 * flush stdio's buffer first, or text printed earlier would come out after the new bytes.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "platform/console/console.h"
#include "platform/failure/failure.h"

namespace hr {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

void UseBinaryStdout() {}

void WidenStdoutPipe() {
  constexpr int kPipeBytes = 1 << 20;
  const int now = ::fcntl(1, F_GETPIPE_SZ);
  // fcntl answers -1 when stdout is no pipe, which fails the first test; a buffer already this
  // large is not shrunk, and a refusal is ignored.
  if (now >= 0 && now < kPipeBytes) ::fcntl(1, F_SETPIPE_SZ, kPipeBytes);
}

void WriteStdout(std::string_view bytes) {
  auto fail = [](int error) {
    throw Exception(std::string_view("cannot write the output: " +
                                     (error ? std::generic_category().message(error) : "unknown error")));
  };
  errno = 0;
  if (std::fflush(stdout) != 0) fail(errno);
  while (!bytes.empty()) {
    const ssize_t n = ::write(1, bytes.data(), bytes.size());
    // A signal came before any byte was written, so the same bytes are tried again.
    if (n < 0 && errno == EINTR) continue;
    // A write of nothing counts as a failure too, otherwise the loop could spin for ever; it has
    // no errno of its own.
    if (n <= 0) fail(n < 0 ? errno : 0);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

bool StderrIsTerminal() { return ::isatty(2) != 0; }

}  // namespace hr
