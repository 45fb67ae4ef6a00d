#include "service/http_server.h"

#include <httplib.h>
#include <strings.h>
#include <sys/socket.h>

#include <algorithm>
#include <thread>

#include "service/soap_message.h"
#include "service/wsdl.h"

namespace hr {

const char* const kServicePath = "/HRWebApp1/NoLogin/HRWebService.asmx";

namespace {

constexpr const char* kXmlType = "text/xml; charset=utf-8";
constexpr time_t kKeepAliveSeconds = 5;

bool WantsWsdl(const httplib::Request& req) {
  return std::any_of(req.params.begin(), req.params.end(),
                     [](const auto& param) { return strcasecmp(param.first.c_str(), "wsdl") == 0; });
}

// A Host header is only trusted to name the address when it looks like one.
bool PlausibleHost(const std::string& host) {
  if (host.empty() || host.size() > 255) return false;
  return std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '.' || c == '-' || c == ':' || c == '[' || c == ']' || c == '_';
  });
}

std::string HostPort(const std::string& host, int port) {
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace

ServiceServer::ServiceServer(HrService& service, const ServiceOptions& options)
    : service_(service), options_(options), server_(std::make_unique<httplib::Server>()) {
  const size_t threads = options_.http_threads
                             ? options_.http_threads
                             : std::max<size_t>(64, 4 * std::thread::hardware_concurrency());
  server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  const auto io = static_cast<time_t>(options_.io_timeout.count());
  server_->set_read_timeout(io, 0);
  server_->set_write_timeout(io, 0);
  server_->set_keep_alive_timeout(kKeepAliveSeconds);
  server_->set_keep_alive_max_count(100);
  // The library writes an answer's head and body apart; with Nagle's rule on,
  // the body then waits for the client's delayed ACK (40 ms a call on a
  // keep-alive connection).
  server_->set_tcp_nodelay(true);
  server_->set_payload_max_length(options_.max_request_bytes);
  // The library's own choice shares the port with any other listener
  // (SO_REUSEPORT); a second service on the same port must fail instead.
  server_->set_socket_options([this](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listen_socket_ = sock;
  });
  Route();
}

ServiceServer::~ServiceServer() { Stop(); }

void ServiceServer::Route() {
  server_->Post(kServicePath, [this](const httplib::Request& req, httplib::Response& res) {
    HrService::HttpAnswer answer = service_.HandleSoap(req.body, req.remote_addr);
    res.status = answer.status;
    res.body = std::move(answer.body);
    res.set_header("Content-Type", kXmlType);
  });
  server_->Get(kServicePath, [this](const httplib::Request& req, httplib::Response& res) {
    if (!WantsWsdl(req)) {
      res.set_content("HRWebService: POST SOAP 1.1 requests here; GET ?wsdl describes them.\n",
                      "text/plain; charset=utf-8");
      return;
    }
    const std::string host = req.get_header_value("Host");
    const std::string address =
        "http://" + (PlausibleHost(host) ? host : HostPort(options_.host, port_)) + kServicePath;
    res.set_content(ServiceWsdl(address), kXmlType);
  });
  // Requests refused before any handler ran (too large, unreadable) still get
  // a SOAP fault a client can show.
  server_->set_error_handler([this](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty() || res.status == 404) return;
    std::string message = "the request cannot be read (HTTP " + std::to_string(res.status) + ")";
    if (res.status == 413) {
      message = "the request is larger than the " + std::to_string(options_.max_request_bytes) +
                " bytes this service reads";
    }
    res.set_content(SoapFaultMessage(FaultCode::kClient, message), kXmlType);
  });
}

int ServiceServer::Bind() {
  if (options_.port == 0) {
    port_ = server_->bind_to_any_port(options_.host);
  } else {
    port_ = server_->bind_to_port(options_.host, options_.port) ? options_.port : -1;
  }
  if (port_ <= 0) {
    throw Exception("cannot listen on " + HostPort(options_.host, options_.port));
  }
  // The library listens with a queue of 5; clients arriving together beyond
  // that are reset, so the queue is made as long as the system allows.
  ::listen(listen_socket_, SOMAXCONN);
  return port_;
}

bool ServiceServer::Run() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return true;
    running_ = true;
  }
  const bool served = server_->listen_after_bind();
  {
    std::lock_guard lock(mutex_);
    running_ = false;
  }
  done_.notify_all();
  return served;
}

void ServiceServer::Stop() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  // The server may not have begun listening yet; ask until Run has returned.
  while (running_) {
    lock.unlock();
    server_->stop();
    lock.lock();
    done_.wait_for(lock, std::chrono::milliseconds(20), [this] { return !running_; });
  }
}

std::string ServiceServer::Address() const {
  return "http://" + HostPort(options_.host, port_) + kServicePath;
}

}  // namespace hr
