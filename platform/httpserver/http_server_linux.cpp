#include "platform/httpserver/http_server.h"

#include "platform/httpserver/request_reader.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace hr {

using Clock = std::chrono::steady_clock;

const std::string* ServedRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) return &value;
  }
  return nullptr;
}

namespace {

constexpr int64_t kNever = INT64_MAX;
constexpr auto kSweep = std::chrono::milliseconds(50);
constexpr size_t kReadPiece = 64 * 1024;
constexpr auto kDrainTime = std::chrono::milliseconds(1000);
// Workers per event set. One set shared by every worker serialises them on
// the kernel's lock of the set (each wait and each re-arm takes it); a set per
// few workers keeps that lock cool while a slow handler still leaves its set's
// other workers to serve the set's connections.
constexpr size_t kWorkersPerSet = 8;

int64_t Ticks(Clock::time_point t) { return t.time_since_epoch().count(); }
int64_t After(std::chrono::milliseconds d) { return Ticks(Clock::now() + d); }

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

std::string SystemText(int error) {
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);
}

std::string AddressText(const sockaddr_storage& addr) {
  char text[INET6_ADDRSTRLEN] = "";
  if (addr.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(addr).sin_addr, text, sizeof text);
  } else if (addr.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(addr).sin6_addr, text, sizeof text);
  }
  return text;
}

enum class Phase { kIdle, kReading, kHandling, kWriting, kDraining };

struct Connection {
  int fd = -1;
  int epoll_fd = -1;  // the event set it is in
  std::string remote;
  std::atomic<Phase> phase{Phase::kIdle};  // written by its owner, read by Stop
  std::atomic<int64_t> deadline{kNever};
  std::string in;  // read, not yet taken by the reader
  std::optional<RequestReader> reader;
  std::string out_head, out_body;
  size_t out_done = 0;  // of head and body together
  bool close_after = false;
  bool refused = false;  // the answer is a refusal: the rest of the request is drained
};

}  // namespace

struct EventHttpServer::Impl {
  HttpServerLimits limits;
  HttpHandler handler;
  HttpRefusal refusal;
  std::vector<int> epoll_fds;  // the listener is in the first
  size_t next_set = 0;         // under mutex: where the next connection goes
  size_t workers = 0;
  int listen_fd = -1;
  int wake_fd = -1;  // readable once the workers are to end
  // Tags told apart from connections in epoll's data.
  char listen_tag = 0, wake_tag = 0;

  std::mutex mutex;  // guards connections and per_address; closes happen under it
  std::unordered_map<Connection*, std::unique_ptr<Connection>> connections;
  std::unordered_map<std::string, size_t> per_address;
  std::condition_variable changed;
  std::atomic<bool> stopping{false};
  int64_t grace_end = kNever;  // under mutex
  bool running = false, ran = false;
  std::atomic<size_t> handling{0};

  ~Impl() {
    for (auto& [raw, c] : connections) close(c->fd);
    if (listen_fd >= 0) close(listen_fd);
    if (wake_fd >= 0) close(wake_fd);
    for (int fd : epoll_fds) close(fd);
  }

  // EPOLLIN also watches for the peer's end; EPOLLOUT does not, as a peer
  // that has stopped sending may still read the rest of its answer.
  void Arm(Connection& c, uint32_t events) {
    epoll_event ev{};
    ev.events = events | EPOLLONESHOT | (events & EPOLLIN ? uint32_t{EPOLLRDHUP} : 0u);
    ev.data.ptr = &c;
    epoll_ctl(c.epoll_fd, EPOLL_CTL_MOD, c.fd, &ev);
  }

  void Close(Connection& c) {
    std::lock_guard lock(mutex);
    epoll_ctl(c.epoll_fd, EPOLL_CTL_DEL, c.fd, nullptr);
    close(c.fd);
    const auto count = per_address.find(c.remote);
    if (count != per_address.end() && --count->second == 0) per_address.erase(count);
    connections.erase(&c);
    if (stopping) changed.notify_all();
  }

  void Accept() {
    for (;;) {
      sockaddr_storage addr{};
      socklen_t size = sizeof addr;
      const int fd = accept4(listen_fd, reinterpret_cast<sockaddr*>(&addr), &size,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        break;  // EAGAIN, or out of descriptors: try again at the next event
      }
      const int yes = 1;
      // Answers go out in one write, but a small next request must not wait
      // for the delayed ACK either.
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
      auto c = std::make_unique<Connection>();
      c->fd = fd;
      c->remote = AddressText(addr);
      c->deadline = After(limits.idle_time);
      Connection* raw = c.get();
      {
        std::lock_guard lock(mutex);
        size_t& from_here = per_address[c->remote];
        if (stopping || connections.size() >= limits.max_connections ||
            from_here >= limits.max_connections_per_address) {
          if (from_here == 0) per_address.erase(c->remote);
          static constexpr char kBusy[] =
              "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
          send(fd, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
          close(fd);
          continue;
        }
        ++from_here;
        raw->epoll_fd = epoll_fds[next_set++ % epoll_fds.size()];
        connections.emplace(raw, std::move(c));
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLONESHOT | EPOLLRDHUP;
        ev.data.ptr = raw;
        epoll_ctl(raw->epoll_fd, EPOLL_CTL_ADD, fd, &ev);
      }
    }
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLONESHOT;
    ev.data.ptr = &listen_tag;
    if (!stopping) epoll_ctl(epoll_fds.front(), EPOLL_CTL_MOD, listen_fd, &ev);
  }

  void NewRequest(Connection& c) {
    if (!c.reader) c.reader.emplace(limits);
    c.phase = Phase::kIdle;
  }

  // Writes what the socket takes; false when the connection is broken.
  bool Flush(Connection& c) {
    const size_t total = c.out_head.size() + c.out_body.size();
    while (c.out_done < total) {
      iovec parts[2];
      int count = 0;
      if (c.out_done < c.out_head.size()) {
        parts[count++] = {c.out_head.data() + c.out_done, c.out_head.size() - c.out_done};
        parts[count++] = {c.out_body.data(), c.out_body.size()};
      } else {
        const size_t at = c.out_done - c.out_head.size();
        parts[count++] = {c.out_body.data() + at, c.out_body.size() - at};
      }
      msghdr msg{};
      msg.msg_iov = parts;
      msg.msg_iovlen = static_cast<size_t>(count);
      const ssize_t n = sendmsg(c.fd, &msg, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
      }
      c.out_done += static_cast<size_t>(n);
      c.deadline = After(limits.write_time);
    }
    return true;
  }

  void Respond(Connection& c, ServedResponse&& response, bool keep_alive, unsigned version) {
    c.close_after = !keep_alive || stopping;
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) +
                       "\r\nContent-Type: " + response.content_type +
                       "\r\nContent-Length: " + std::to_string(response.body.size()) + "\r\n";
    if (c.close_after) {
      head += "Connection: close\r\n";
    } else if (version < 11) {
      head += "Connection: keep-alive\r\n";
    }
    head += "\r\n";
    c.out_head = std::move(head);
    c.out_body = std::move(response.body);
    c.out_done = 0;
    c.phase = Phase::kWriting;
    c.deadline = After(limits.write_time);
  }

  void Refuse(Connection& c, int status) {
    ServedResponse response;
    response.status = status;
    try {
      refusal(status, c.remote, response);
    } catch (const std::exception&) {
      response.body.clear();
    }
    Respond(c, std::move(response), false, 11);
    c.refused = true;
  }

  void Handle(Connection& c) {
    RequestReader::Whole whole = c.reader->Take(c.remote);
    ServedResponse response;
    c.phase = Phase::kHandling;
    c.deadline = kNever;
    ++handling;
    try {
      handler(whole.request, response);
    } catch (const std::exception&) {
      response = ServedResponse{500, "text/plain; charset=utf-8", {}};
    }
    --handling;
    whole.request = {};
    Respond(c, std::move(response), whole.keep_alive, whole.http10 ? 10 : 11);
  }

  // Feeds what was read to the reader; answers a refusal or runs the handler
  // when a request is whole.
  void Parse(Connection& c) {
    if (c.phase != Phase::kIdle && c.phase != Phase::kReading) return;
    if (c.in.empty()) return;
    if (c.phase == Phase::kIdle) {
      c.phase = Phase::kReading;
      c.deadline = After(limits.request_time);
    }
    switch (c.reader->Feed(c.in)) {
      case RequestReader::State::kWhole:
        return Handle(c);
      case RequestReader::State::kRefused:
        return Refuse(c, c.reader->refusal());
      default:
        if (c.reader->TakeContinue()) {
          static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
          send(c.fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
    }
  }

  // One readiness event of a connection this thread now owns.
  void Serve(Connection& c, uint32_t events) {
    if (c.phase == Phase::kDraining) return Drain(c);
    if (c.phase == Phase::kWriting) {
      if (!Flush(c)) return Close(c);
    } else {
      bool peer_closed = false;
      char piece[kReadPiece];
      // Reads stop at the head and body limit (and a little more), so a
      // client cannot make a connection buffer without bound.
      while (c.in.size() < limits.max_head_bytes + limits.max_body_bytes + kReadPiece) {
        const ssize_t n = recv(c.fd, piece, sizeof piece, 0);
        if (n > 0) {
          c.in.append(piece, static_cast<size_t>(n));
          if (static_cast<size_t>(n) < sizeof piece) break;
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        peer_closed = true;
        break;
      }
      Parse(c);
      if (c.phase != Phase::kWriting) {
        if (peer_closed || (events & (EPOLLHUP | EPOLLERR))) return Close(c);
        if (stopping && c.phase == Phase::kIdle) return Close(c);
        return Arm(c, EPOLLIN);
      }
      if (!Flush(c)) return Close(c);
    }
    // An answer is out as far as the socket takes it.
    for (;;) {
      if (c.out_done < c.out_head.size() + c.out_body.size()) return Arm(c, EPOLLOUT);
      c.out_head.clear();
      c.out_body = std::string();
      if (c.refused) {
        // Closed with the rest of the request unread, the connection would be
        // reset, and the client might lose the refusal before reading it.
        shutdown(c.fd, SHUT_WR);
        c.phase = Phase::kDraining;
        c.deadline = After(kDrainTime);
        return Drain(c);
      }
      if (c.close_after || stopping) return Close(c);
      NewRequest(c);
      c.deadline = After(limits.idle_time);
      Parse(c);  // a request sent before this answer was read
      if (c.phase != Phase::kWriting) return Arm(c, EPOLLIN);
      if (!Flush(c)) return Close(c);
    }
  }

  void Drain(Connection& c) {
    char piece[kReadPiece];
    for (int pieces = 0;;) {
      const ssize_t n = recv(c.fd, piece, sizeof piece, 0);
      if (n > 0 && ++pieces < 16) continue;
      if (n > 0) return Arm(c, EPOLLIN);  // others get their turn
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Arm(c, EPOLLIN);
      return Close(c);
    }
  }

  void Work(int epoll_fd) {
    for (;;) {
      epoll_event ev{};
      const int n = epoll_wait(epoll_fd, &ev, 1, -1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      if (ev.data.ptr == &wake_tag) return;
      if (ev.data.ptr == &listen_tag) {
        Accept();
        continue;
      }
      auto& c = *static_cast<Connection*>(ev.data.ptr);
      if (!c.reader) NewRequest(c);
      Serve(c, ev.events);
    }
  }

  // Shuts down connections past their deadline: the worker that next takes
  // them sees the end and closes them.
  void Sweep() {
    std::unique_lock lock(mutex);
    while (running) {
      changed.wait_for(lock, kSweep);
      const int64_t now = Ticks(Clock::now());
      for (auto& [raw, c] : connections) {
        int64_t deadline = c->deadline.load();
        if (stopping) deadline = std::min(deadline, grace_end);
        if (now > deadline) {
          shutdown(c->fd, SHUT_RDWR);
          c->deadline = kNever;
        }
      }
      if (stopping && connections.empty() && handling == 0) break;
      if (stopping && now > grace_end + std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(500)).count()) break;
    }
    uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = write(wake_fd, &one, sizeof one);
  }
};

EventHttpServer::EventHttpServer(HttpServerLimits limits, HttpHandler handler, HttpRefusal refusal)
    : impl_(std::make_unique<Impl>()) {
  impl_->limits = limits;
  impl_->handler = std::move(handler);
  impl_->refusal = std::move(refusal);
  impl_->workers = limits.threads ? limits.threads
                                  : std::max<size_t>(64, 4 * std::thread::hardware_concurrency());
  impl_->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl_->wake_fd < 0) throw Exception("cannot make the server's event set: " + SystemText(errno));
  const size_t sets = (impl_->workers + kWorkersPerSet - 1) / kWorkersPerSet;
  for (size_t i = 0; i < sets; ++i) {
    const int fd = epoll_create1(EPOLL_CLOEXEC);
    if (fd < 0) throw Exception("cannot make the server's event set: " + SystemText(errno));
    impl_->epoll_fds.push_back(fd);
    epoll_event ev{};
    ev.events = EPOLLIN;  // level-triggered and never read: it wakes every worker
    ev.data.ptr = &impl_->wake_tag;
    epoll_ctl(fd, EPOLL_CTL_ADD, impl_->wake_fd, &ev);
  }
}

EventHttpServer::~EventHttpServer() { Stop(std::chrono::milliseconds(0)); }

int EventHttpServer::Bind(const std::string& host, int port) {
  const std::string where = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
                            std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (rc != 0) throw Exception("cannot listen on " + where + ": " + gai_strerror(rc));
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, &freeaddrinfo);
  const int fd = socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) throw Exception("cannot listen on " + where + ": " + SystemText(errno));
  // A second service on the same port must fail, so no SO_REUSEPORT.
  const int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (bind(fd, found->ai_addr, found->ai_addrlen) != 0 || listen(fd, SOMAXCONN) != 0) {
    const int error = errno;
    close(fd);
    throw Exception("cannot listen on " + where + ": " + SystemText(error));
  }
  sockaddr_storage bound{};
  socklen_t size = sizeof bound;
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
  impl_->listen_fd = fd;
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLONESHOT;
  ev.data.ptr = &impl_->listen_tag;
  epoll_ctl(impl_->epoll_fds.front(), EPOLL_CTL_ADD, fd, &ev);
  return ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                           : reinterpret_cast<sockaddr_in&>(bound).sin_port);
}

void EventHttpServer::Run() {
  Impl& s = *impl_;
  {
    std::lock_guard lock(s.mutex);
    if (s.stopping || s.ran) return;
    s.running = s.ran = true;
  }
  std::vector<std::thread> workers;
  for (size_t i = 0; i < s.workers; ++i) {
    const int set = s.epoll_fds[i % s.epoll_fds.size()];
    workers.emplace_back([&s, set] { s.Work(set); });
  }
  s.Sweep();
  for (std::thread& worker : workers) worker.join();
  std::lock_guard lock(s.mutex);
  for (auto& [raw, c] : s.connections) close(c->fd);
  s.connections.clear();
  s.per_address.clear();
  s.running = false;
  s.changed.notify_all();
}

bool EventHttpServer::Stop(std::chrono::milliseconds grace) {
  Impl& s = *impl_;
  std::unique_lock lock(s.mutex);
  if (!s.stopping) {
    s.stopping = true;
    s.grace_end = After(grace);
    if (s.listen_fd >= 0) {
      // Closed only with the server: a worker may be accepting on it now.
      epoll_ctl(s.epoll_fds.front(), EPOLL_CTL_DEL, s.listen_fd, nullptr);
      shutdown(s.listen_fd, SHUT_RDWR);
    }
    // Idle connections end now: nothing is lost.
    for (auto& [raw, c] : s.connections) {
      if (c->phase == Phase::kIdle) c->deadline = 0;
    }
  }
  s.changed.notify_all();
  const auto limit = Clock::now() + grace + std::chrono::milliseconds(1000);
  return s.changed.wait_until(lock, limit, [&] { return !s.running; });
}

}  // namespace hr
