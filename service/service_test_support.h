// A service running in-process on a free local port, and a small SOAP caller
// for it built on cpp-httplib's client.
#pragma once

#include <httplib.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "service/http_server.h"
#include "service/request_envelope.h"

namespace hr::testing {

// A temporary folder removed with its content.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class RunningService {
 public:
  // Serves a fresh demo database with these options (host, port and db_path
  // are set here).
  explicit RunningService(ServiceOptions options = {});
  ~RunningService();

  int port() const { return port_; }
  Store& store() { return *store_; }

 private:
  TempDir dir_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<HrService> service_;
  std::unique_ptr<ServiceServer> server_;
  std::thread serving_;
  int port_ = 0;
};

struct SoapAnswer {
  int status = 0;           // HTTP status, 0 when the call failed
  std::string result;       // the response element's only child's text
  std::string fault_code;   // "soap:Client" ...
  std::string fault_string;
  std::string body;
};

using Params = std::vector<std::pair<std::string, std::string>>;

// The request the client sends: an envelope with the operation in the service
// namespace and one child per parameter.
std::string SoapRequest(const std::string& operation, const Params& params);

// Reads a response or fault envelope.
SoapAnswer ReadSoapAnswer(int status, const std::string& body);

class SoapCaller {
 public:
  explicit SoapCaller(int port);
  SoapAnswer Call(const std::string& operation, const Params& params = {});
  SoapAnswer Post(const std::string& body);
  httplib::Client& http() { return client_; }

 private:
  httplib::Client client_;
};

// A plain TCP connection to the service on 127.0.0.1, from a chosen loopback
// address, for requests no HTTP client would send.
class RawConnection {
 public:
  explicit RawConnection(int port, const char* from = "127.0.0.1");
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // False once the service has closed or reset the connection.
  bool Send(std::string_view bytes);
  // Everything the service sends until it closes the connection or the time
  // has passed; closed() then tells which.
  std::string ReadUntilClosed(std::chrono::milliseconds within);
  bool closed() const { return closed_; }

 private:
  int fd_ = -1;
  bool closed_ = false;
};

// A whole POST of body over a RawConnection from the address, read to its end.
SoapAnswer PostFrom(int port, const char* from, const std::string& body);

// session + "%%%%|||" + statement in base64, then the tag.
std::string Envelope(int session, const std::string& statement_utf8, const char* tag);

// Undoes the wrapping the tag asks for ("2011XE1" base64 or, with cipher,
// the cipher; "2012XE0" base64 and zlib).
std::string Unwrap(const std::string& answer, const char* tag, bool cipher = false);

std::string Inflate(const std::string& bytes);

}  // namespace hr::testing
