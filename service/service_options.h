// What hrservice is started with, and the limits it keeps.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure/failure.h"

namespace hr {

// Bounds on what one client statement may cost. A single function call runs
// to its end between the statement's time checks, so the longest value and
// LIKE pattern are kept small enough for the slowest call over them (a LIKE of
// the longest pattern over the longest value) to stay well inside the
// statement's time.
struct StoreLimits {
  size_t max_answer_bytes = 512u << 20;
  std::chrono::seconds statement_timeout{120};
  size_t max_statement_bytes = 16u << 20;
  size_t max_value_bytes = 64u << 20;   // a text or blob, stored or made
  int max_like_pattern_bytes = 200;
};

// How answers tagged "2011XE1" are wrapped, and what "IS68" answers.
enum class AnswerMode { kPlain, kBase64, kCipher };

struct ServiceOptions {
  std::string db_path;
  std::string host = "127.0.0.1";
  int port = 8080;
  AnswerMode answers = AnswerMode::kBase64;
  bool threads = false;         // answer "2011XE5" requests with thread tickets
  std::optional<std::string> title;  // UTF-8; wins over the store's SOFTTITLE option
  bool demo = false;
  std::optional<std::string> log_path;  // "-": standard output

  // Bounds that keep one client from holding the service.
  size_t max_request_bytes = 16u << 20;
  StoreLimits store;
  std::chrono::milliseconds request_timeout{10000};  // a whole request, head and body
  std::chrono::milliseconds idle_timeout{5000};     // a connection between requests
  std::chrono::seconds io_timeout{30};  // writing an answer without progress
  size_t max_connections = 4096;
  size_t max_connections_per_address = 256;
  size_t http_threads = 0;       // 0: a pool sized from the machine
  size_t query_threads = 4;      // background runners of threaded queries
  size_t max_waiting_queries = 64;  // threaded queries queued or unpolled, in all
  size_t max_session_queries = 8;   // the same for one session
  size_t max_session_answer_bytes = 256u << 20;  // unpolled answers of one session
  std::chrono::seconds unpolled_answer_lifetime{300};

  // A session ends after this long without a request.
  std::chrono::seconds session_idle_time{1800};
  // The wait after the fifth failed Login in a row of a user name or an
  // address, doubled by each further failure up to the longest.
  std::chrono::milliseconds login_first_wait{1000};
  std::chrono::milliseconds login_max_wait{std::chrono::minutes(15)};
};

// A command line that cannot be used; the message says why.
class UsageError : public Exception {
 public:
  using Exception::Exception;
};

// hrservice --db FILE [--listen HOST:PORT] [--answers plain|base64|cipher]
//           [--threads] [--title TEXT] [--demo] [--log FILE|-]
ServiceOptions ParseServiceOptions(const std::vector<std::string>& args);

extern const char* const kServiceUsage;

}  // namespace hr
