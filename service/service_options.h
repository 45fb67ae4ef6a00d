// What hrservice is started with, and the limits it keeps.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure/failure.h"

namespace hr {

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

  // Bounds that keep one client from holding the service.
  size_t max_request_bytes = 16u << 20;
  size_t max_answer_bytes = 512u << 20;
  std::chrono::seconds statement_timeout{120};
  std::chrono::seconds io_timeout{30};
  size_t http_threads = 0;       // 0: a pool sized from the machine
  size_t query_threads = 4;      // background runners of threaded queries
  size_t max_waiting_queries = 64;  // threaded queries queued or unpolled
  std::chrono::seconds unpolled_answer_lifetime{600};
};

// A command line that cannot be used; the message says why.
class UsageError : public Exception {
 public:
  using Exception::Exception;
};

// hrservice --db FILE [--listen HOST:PORT] [--answers plain|base64|cipher]
//           [--threads] [--title TEXT] [--demo]
ServiceOptions ParseServiceOptions(const std::vector<std::string>& args);

extern const char* const kServiceUsage;

}  // namespace hr
