/*
 * Takes the arguments from the system's UTF-16 command line and sends output through stdio, whose
 * stdout UseBinaryStdout switches to binary mode.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "platform/console/console.h"
#include "platform/failure/failure.h"
#include "platform/text/text.h"

namespace hr {

std::vector<std::string> ProgramArguments(int, char**) {
  int count = 0;
  wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!words) throw Exception(u"cannot read the command line: error " + IntToStr(::GetLastError()));
  std::vector<std::string> args;
  // Starts at 1 because the first word is the program's name. wchar_t has 16 bits on Windows, so
  // the cast reads the same UTF-16 units.
  for (int i = 1; i < count; ++i) args.push_back(ToUtf8(StringView(reinterpret_cast<const char16_t*>(words[i]))));
  ::LocalFree(words);
  return args;
}

void UseBinaryStdout() {
  // What stdio already holds goes out under the old mode before the switch.
  std::fflush(stdout);
  if (::_setmode(::_fileno(stdout), _O_BINARY) == -1) throw Exception(u"cannot put stdout into binary mode");
}

// An anonymous pipe's buffer is fixed when it is made, by whoever made it.
void WidenStdoutPipe() {}

void WriteStdout(std::string_view bytes) {
  // Cleared so that an error left by an earlier call is not reported as this one's.
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
    // Kept at once, since building the message may change errno.
    const int error = errno;
    throw Exception(std::string_view("cannot write the output: " +
                                     (error ? std::generic_category().message(error) : "unknown error")));
  }
}

bool StderrIsTerminal() { return ::_isatty(2) != 0; }

}  // namespace hr
