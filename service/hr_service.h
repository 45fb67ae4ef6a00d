// The operations of the HR web service, from a SOAP request body to the HTTP
// status and body of its answer. Safe to call from many threads at once.
//
// Login answers the person number (A0188) of the user on success and 0 for an
// unknown user, a wrong password or a user or address that has to wait after
// repeated failures (see LoginThrottle); a successful login makes that number
// a session for the remote address it came from (see SessionRegistry).
// Requests framed in an envelope whose session is not valid for their address
// get the one-row packet "You have not Login".
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "service/password.h"
#include "service/query_jobs.h"
#include "service/request_envelope.h"
#include "service/service_options.h"
#include "service/sessions.h"
#include "service/store.h"

namespace hr {

struct OperationSpec;
struct SoapCall;

extern const char* const kSessionLostText;  // "You have not Login"

class HrService {
 public:
  // store must outlive the service.
  HrService(const ServiceOptions& options, Store& store);
  ~HrService();

  struct HttpAnswer {
    int status = 200;
    std::string body;  // a SOAP envelope, UTF-8
    std::string operation = "-";  // the call's operation, once read
  };
  // Never raises: whatever goes wrong is a SOAP fault (Client for a request
  // that cannot be read, Server for a failure of the service).
  // remote is the client's address, as the HTTP layer saw it.
  HttpAnswer HandleSoap(std::string_view body, std::string_view remote);

  // Stops running statements; later ones fail at once. For shutdown.
  void CancelStatements();

 private:
  std::string Dispatch(const OperationSpec& op, const SoapCall& call, std::string_view remote);
  std::string Login(const std::string& user, const std::string& password, std::string_view remote);
  std::string DecryptStr(const std::string& option) const;
  std::string ExecuteQuery(const std::string& envelope, std::string_view remote);
  std::string ExecuteScalar(const std::string& command, std::string_view remote);
  std::string CodeLabel(int32_t language, const std::string& code);
  std::string Color(int32_t code);
  std::string ApplicationId();
  std::string PollThread(const RequestEnvelope& request, const std::string& ticket);
  QueryOutcome RunQuery(const std::string& statement);
  std::string Wrap(std::string packet, ModeTag tag) const;

  const ServiceOptions options_;
  Store& store_;
  PasswordChecker passwords_;
  SessionRegistry sessions_;
  LoginThrottle throttle_;
  std::unique_ptr<QueryJobs> jobs_;  // only when serving threaded queries
};

}  // namespace hr
