// The HTTP side of the service: SOAP requests by POST and the description by
// GET "?wsdl" at /HRWebApp1/NoLogin/HRWebService.asmx, on a pool of worker
// threads, with bounded request size and read/write timeouts.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "service/hr_service.h"
#include "service/service_options.h"

namespace httplib {
class Server;
}

namespace hr {

extern const char* const kServicePath;  // "/HRWebApp1/NoLogin/HRWebService.asmx"

class ServiceServer {
 public:
  // service must outlive the server.
  ServiceServer(HrService& service, const ServiceOptions& options);
  ~ServiceServer();
  ServiceServer(const ServiceServer&) = delete;
  ServiceServer& operator=(const ServiceServer&) = delete;

  // Binds options.host and options.port (0: a free port) and starts accepting
  // connections; answers the port. Raises hr::Exception.
  int Bind();
  // Serves until Stop; false when serving failed.
  bool Run();
  // From any thread, also before Run; Run then returns at once.
  void Stop();

  // http://HOST:PORT/HRWebApp1/NoLogin/HRWebService.asmx once bound.
  std::string Address() const;

 private:
  void Route();

  HrService& service_;
  const ServiceOptions options_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  int listen_socket_ = -1;
  std::mutex mutex_;
  std::condition_variable done_;
  bool stopping_ = false;
  bool running_ = false;
};

}  // namespace hr
