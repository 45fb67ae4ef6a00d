#include <fcntl.h>
#include <unistd.h>

#include "platform/console/console.h"

namespace hr {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

void UseBinaryStdout() {}

void WidenStdoutPipe() {
  constexpr int kPipeBytes = 1 << 20;
  const int now = ::fcntl(1, F_GETPIPE_SZ);
  if (now >= 0 && now < kPipeBytes) ::fcntl(1, F_SETPIPE_SZ, kPipeBytes);
}

bool StderrIsTerminal() { return ::isatty(2) != 0; }

}  // namespace hr
