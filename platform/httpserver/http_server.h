// An event-driven HTTP/1.1 server for untrusted clients (Linux only; the
// stand-in service is its one user).
//
// Every connection waits in one epoll set; a worker thread takes a connection
// only while bytes are there to read or room to write, so slow and idle
// clients hold no thread. A request is read into memory whole, within bounded
// head and body sizes (chunked bodies too) and one deadline for all of it;
// only then does a worker run the handler, and it writes the answer as far as
// the socket takes it, the rest going out as room appears. Requests are
// parsed by Boost.Beast's HTTP parser.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/failure/failure.h"

namespace hr {

struct HttpServerLimits {
  size_t max_head_bytes = 16 * 1024;       // request line and header lines
  size_t max_head_lines = 100;             // header lines
  size_t max_body_bytes = 16u << 20;       // after any chunked framing is removed
  // The whole request, head and body, from its first byte.
  std::chrono::milliseconds request_time{10000};
  // Between requests on a keep-alive connection, and before the first.
  std::chrono::milliseconds idle_time{5000};
  // Writing an answer: the longest time without any progress.
  std::chrono::milliseconds write_time{30000};
  size_t max_connections = 4096;
  size_t max_connections_per_address = 256;
  size_t threads = 0;  // workers; 0: from the machine
};

struct ServedRequest {
  std::string method;
  std::string target;  // as sent: path and query
  std::string remote;  // the client's address, "127.0.0.1" or "::1"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name (compared without regard to case).
  const std::string* Header(std::string_view name) const;
};

struct ServedResponse {
  int status = 200;
  std::string content_type = "text/plain; charset=utf-8";
  std::string body;
};

// Answers a request; may take long (the worker is its own). An exception
// becomes a 500 with an empty body.
using HttpHandler = std::function<void(const ServedRequest&, ServedResponse&)>;
// Fills the answer to a request from remote refused before any handler ran:
// 400 (not HTTP), 413 (body too large), 431 (head too large).
using HttpRefusal = std::function<void(int status, const std::string& remote, ServedResponse&)>;

class EventHttpServer {
 public:
  EventHttpServer(HttpServerLimits limits, HttpHandler handler, HttpRefusal refusal);
  ~EventHttpServer();
  EventHttpServer(const EventHttpServer&) = delete;
  EventHttpServer& operator=(const EventHttpServer&) = delete;

  // Listens on host:port (port 0: a free one) and answers the port. Raises
  // hr::Exception naming the address and the system's reason.
  int Bind(const std::string& host, int port);

  // Serves on the workers until Stop; returns when they have ended.
  void Run();

  // From any thread, also before Run. Stops accepting and closes idle
  // connections at once; requests still being read get grace to arrive, and
  // answers grace to be written; running handlers finish (make them quick).
  // Returns once Run has returned, or false when handlers were still running
  // after grace and a half second more.
  bool Stop(std::chrono::milliseconds grace);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace hr
