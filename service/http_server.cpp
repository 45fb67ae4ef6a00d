/*
 * Connects the HTTP server to HrService. The constructor builds two callbacks, one for requests
 * that can be read and one for those refused earlier, and hands them to EventHttpServer. POST
 * bodies on the service path go to HandleSoap, a GET naming "wsdl" gets the service description,
 * and each request is logged if there is a log. Bind has to come before Run and before Address,
 * since it sets the port_ that the addresses contain.
 */
#include "service/http_server.h"

#include <strings.h>

#include <algorithm>
#include <chrono>

#include "platform/httpserver/http_server.h"
#include "service/request_log.h"
#include "service/soap_message.h"
#include "service/wsdl.h"

namespace hr {

const char* const kServicePath = "/HRWebApp1/NoLogin/HRWebService.asmx";

namespace {

constexpr const char* kXmlType = "text/xml; charset=utf-8";
constexpr auto kStopGrace = std::chrono::milliseconds(1000);

// True when the query names "wsdl" (in any case) as a key.
bool WantsWsdl(std::string_view query) {
  // Looks at each part between "&" and only at its key: "a=1&WSDL=x" matches at the second part,
  // "wsdlx" does not. The length is tested first because a string_view has no terminator for
  // strncasecmp to stop at.
  while (!query.empty()) {
    const size_t amp = query.find('&');
    std::string_view part = query.substr(0, amp);
    part = part.substr(0, part.find('='));
    if (part.size() == 4 && strncasecmp(part.data(), "wsdl", 4) == 0) return true;
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return false;
}

// A Host header is only trusted to name the address when it looks like one.
bool PlausibleHost(const std::string& host) {
  // The host ends up in a URL inside an XML document, so only characters of names, IPv4 addresses,
  // bracketed IPv6 addresses and ports pass; quotes, "<", "&" and "/" do not.
  if (host.empty() || host.size() > 255) return false;
  return std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '.' || c == '-' || c == ':' || c == '[' || c == ']' || c == '_';
  });
}

std::string HostPort(const std::string& host, int port) {
  // Only an IPv6 address has a colon here and needs brackets to set it apart from the port: "::1"
  // and 8080 give "[::1]:8080".
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

HttpServerLimits LimitsOf(const ServiceOptions& options) {
  HttpServerLimits limits;
  limits.max_body_bytes = options.max_request_bytes;
  limits.request_time = options.request_timeout;
  limits.idle_time = options.idle_timeout;
  limits.write_time = options.io_timeout;
  limits.max_connections = options.max_connections;
  limits.max_connections_per_address = options.max_connections_per_address;
  limits.threads = options.http_threads;
  return limits;
}

}  // namespace

ServiceServer::ServiceServer(HrService& service, const ServiceOptions& options, RequestLog* log)
    : service_(service), options_(options), log_(log) {
  // Requests refused before any handler ran (too large, unreadable) still get
  // a SOAP fault a client can show.
  auto refusal = [this](int status, const std::string& remote, ServedResponse& res) {
    std::string message = "the request cannot be read (HTTP " + std::to_string(status) + ")";
    if (status == 413) {
      message = "the request is larger than the " + std::to_string(options_.max_request_bytes) +
                " bytes this service reads";
    } else if (status == 431) {
      message = "the request's head is larger than this service reads";
    }
    res.content_type = kXmlType;
    res.body = SoapFaultMessage(FaultCode::kClient, message);
    // No handler ran, so the log gets "-" as operation and a duration of zero.
    if (log_) log_->Request(remote, "-", status, std::chrono::steady_clock::duration(), res.body.size());
  };
  auto handler = [this](const ServedRequest& req, ServedResponse& res) {
    const auto started = std::chrono::steady_clock::now();
    const std::string_view target(req.target);
    const size_t question = target.find('?');
    const std::string_view path = target.substr(0, question);
    // Without a "?" the position is npos, and npos + 1 wraps to 0, which would make the whole
    // target the query.
    const std::string_view query =
        question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    std::string operation = "-";
    if (path != kServicePath) {
      res.status = 404;
      res.body = "not found\n";
    } else if (req.method == "POST") {
      HrService::HttpAnswer answer = service_.HandleSoap(req.body, req.remote);
      res.status = answer.status;
      res.body = std::move(answer.body);
      res.content_type = kXmlType;
      operation = std::move(answer.operation);
    } else if (req.method == "GET" && WantsWsdl(query)) {
      const std::string* host = req.Header("Host");
      // Prefers the host the client used, which may differ from the one the server listens on. The
      // fallback takes port_, the port Bind returned, rather than the configured one.
      const std::string address = "http://" +
                                  (host && PlausibleHost(*host) ? *host : HostPort(options_.host, port_)) +
                                  kServicePath;
      res.body = ServiceWsdl(address);
      res.content_type = kXmlType;
      operation = "wsdl";
    } else if (req.method == "GET") {
      res.body = "HRWebService: POST SOAP 1.1 requests here; GET ?wsdl describes them.\n";
    } else {
      res.status = 405;
      res.body = "only POST and GET are answered here\n";
    }
    // Comes after all branches, so 404 and 405 answers are logged too, and the time includes the
    // whole handling.
    if (log_) log_->Request(req.remote, operation, res.status, std::chrono::steady_clock::now() - started,
                            res.body.size());
  };
  // Both callbacks hold this, so the object must stay in place as long as server_ can call them.
  server_ = std::make_unique<EventHttpServer>(LimitsOf(options_), std::move(handler), std::move(refusal));
}

// Stops the server while the members its callbacks use still exist.
ServiceServer::~ServiceServer() { Stop(); }

int ServiceServer::Bind() {
  port_ = server_->Bind(options_.host, options_.port);
  return port_;
}

void ServiceServer::Run() { server_->Run(); }

bool ServiceServer::Stop() { return server_->Stop(kStopGrace); }

std::string ServiceServer::Address() const {
  return "http://" + HostPort(options_.host, port_) + kServicePath;
}

}  // namespace hr
