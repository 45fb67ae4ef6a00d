// The HTTP side of the service: SOAP requests by POST and the description by
// GET "?wsdl" at /HRWebApp1/NoLogin/HRWebService.asmx, on the event-driven
// server (platform/httpserver), with its bounds taken from the options, and
// the request log when one is asked for.
#pragma once

#include <memory>
#include <string>

#include "service/hr_service.h"
#include "service/service_options.h"

namespace hr {

extern const char* const kServicePath;  // "/HRWebApp1/NoLogin/HRWebService.asmx"

class EventHttpServer;
class RequestLog;

class ServiceServer {
 public:
  // service and log (when given) must outlive the server.
  ServiceServer(HrService& service, const ServiceOptions& options, RequestLog* log = nullptr);
  ~ServiceServer();
  ServiceServer(const ServiceServer&) = delete;
  ServiceServer& operator=(const ServiceServer&) = delete;

  // Binds options.host and options.port (0: a free port) and starts accepting
  // connections; answers the port. Raises hr::Exception with the cause
  // ("address already in use").
  int Bind();
  // Serves until Stop.
  void Run();
  // From any thread, also before Run: stops accepting, gives requests still
  // arriving and answers still going out about a second, then closes every
  // connection. False when a request was still being handled after that.
  bool Stop();

  // http://HOST:PORT/HRWebApp1/NoLogin/HRWebService.asmx once bound.
  std::string Address() const;

 private:
  HrService& service_;
  const ServiceOptions options_;
  RequestLog* log_;
  std::unique_ptr<EventHttpServer> server_;
  int port_ = 0;
};

}  // namespace hr
