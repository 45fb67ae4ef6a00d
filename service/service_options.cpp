/*
 * Turns the command line into ServiceOptions and holds the usage text. ParseServiceOptions walks
 * the arguments once, taking a value from the following argument where an option needs one, and
 * leaves the address to ParseListen. Whatever it cannot accept raises UsageError, which main
 * prints with the usage text before it exits with status 2.
 */
#include "service/service_options.h"

#include <charconv>

namespace hr {

// The defaults named here are only text and must be kept in step with the ones in ServiceOptions.
const char* const kServiceUsage =
    "usage: hrservice --db FILE [--listen HOST:PORT] [--answers plain|base64|cipher]\n"
    "                 [--threads] [--title TEXT] [--demo] [--log FILE|-] [--version]\n"
    "\n"
    "  --db FILE         the SQLite store (created with --demo)\n"
    "  --listen H:P      where to listen (default 127.0.0.1:8080; port 0 picks a free one)\n"
    "  --answers MODE    how wrapped answers are sent: plain (none), base64 (default), cipher\n"
    "                    (enciphered with HR_CIPHER_KEYS)\n"
    "  --threads         run queries tagged for threads in the background, answering tickets\n"
    "  --title TEXT      the product title answered to SOFTTITLE\n"
    "  --demo            create or refresh a demo database in FILE first (user demo/demo)\n"
    "  --log FILE|-      one line per request (time, address, operation, status, duration,\n"
    "                    bytes; never a password or a statement) to FILE or standard output\n"
    "  --help            show this text\n"
    "  --version         print the version\n";

namespace {

void ParseListen(const std::string& value, ServiceOptions& options) {
  // The last colon divides host from port, since an IPv6 host has colons of its own: "[::1]:8080"
  // gives "[::1]" and "8080". An empty host, as in ":8080", is refused.
  const size_t colon = value.rfind(':');
  if (colon == std::string::npos || colon == 0) {
    throw UsageError("--listen wants HOST:PORT, not \"" + value + "\"");
  }
  std::string host = value.substr(0, colon);
  // Takes the brackets off, so "[::1]" becomes "::1"; a bare "[]" is left as it is.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  const std::string_view port = std::string_view(value).substr(colon + 1);
  int number = -1;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
  // The end check refuses "80x", where the number stops at the "x"; the range check refuses "-1"
  // and "65536". Port 0 passes and asks for a free port.
  if (port.empty() || error != std::errc() || end != port.data() + port.size() || number < 0 ||
      number > 65535) {
    throw UsageError("--listen wants a port from 0 to 65535, not \"" + std::string(port) + "\"");
  }
  // Set only after both parts have been accepted, so a refused value leaves the options unchanged.
  options.host = host;
  options.port = number;
}

}  // namespace

ServiceOptions ParseServiceOptions(const std::vector<std::string>& args) {
  ServiceOptions options;
  bool have_db = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Moves i past the value, so the loop does not read it as an option, and must therefore be
    // called once per option. The reference it returns points into args and stays valid, as does
    // arg, which still names the option in the error.
    const auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(arg + " wants a value");
      return args[++i];
    };
    if (arg == "--db") {
      options.db_path = value();
      // Follows the latest --db, so an empty path counts as none given. For other repeated options
      // with a value, too, the last one wins.
      have_db = !options.db_path.empty();
    } else if (arg == "--listen") {
      ParseListen(value(), options);
    } else if (arg == "--answers") {
      const std::string& mode = value();
      if (mode == "plain") {
        options.answers = AnswerMode::kPlain;
      } else if (mode == "base64") {
        options.answers = AnswerMode::kBase64;
      } else if (mode == "cipher") {
        options.answers = AnswerMode::kCipher;
      } else {
        throw UsageError("--answers wants plain, base64 or cipher, not \"" + mode + "\"");
      }
    } else if (arg == "--threads") {
      options.threads = true;
    } else if (arg == "--title") {
      options.title = value();
    } else if (arg == "--demo") {
      options.demo = true;
    } else if (arg == "--log") {
      options.log_path = value();
      if (options.log_path->empty()) throw UsageError(std::string_view("--log wants a file or -"));
    } else {
      // Also reached by --help and --version, which main answers before it calls this function.
      throw UsageError("unknown option \"" + arg + "\"");
    }
  }
  // Checked after the loop because --db may stand anywhere among the options.
  if (!have_db) throw UsageError(std::string_view("--db FILE is required"));
  return options;
}

}  // namespace hr
