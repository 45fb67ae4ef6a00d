// The service's optional request log: one line per request,
//
//   2026-12-25T21:59:01.123Z 127.0.0.1 Login 200 1.2ms 389
//
// (UTC time, remote address, SOAP operation or "-", HTTP status, time taken,
// answer bytes), and a line when the service starts and stops. Never a
// password, a statement or any other request text.
#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace hr {

class RequestLog {
 public:
  // "-" writes to standard output; a file is appended to, and made private
  // to its user when created. Raises hr::Exception naming the file.
  explicit RequestLog(const std::string& path);
  ~RequestLog();
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;

  void Request(std::string_view remote, std::string_view operation, int status,
               std::chrono::steady_clock::duration took, size_t bytes);
  void Note(std::string_view text);  // a line of the service's own

 private:
  void Line(const std::string& text);

  std::mutex mutex_;
  std::FILE* file_ = nullptr;
  bool owned_ = false;
};

}  // namespace hr
