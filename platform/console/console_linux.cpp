#include <unistd.h>

#include "platform/console/console.h"

namespace hr {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

void UseBinaryStdout() {}

bool StderrIsTerminal() { return ::isatty(2) != 0; }

}  // namespace hr
