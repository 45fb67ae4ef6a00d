// A SOAP service on the loopback interface for tests: it records every request
// and answers by operation name with what the test set up beforehand.
//
//   SoapTestServer server;                      // listening on 127.0.0.1, a free port
//   server.Answer("GetApplicationId", "app-1");  // <GetApplicationIdResult>app-1</...>
//   server.Fault("Login", "wrong password");     // HTTP 500 with a SOAP fault
//   server.Reply("GetColor", {.status = 404, .body = "gone"});  // any HTTP answer
//   server.Reply("D_ExecuteQueryWithNoFielInfo",
//                {.body = SoapTestServer::Envelope("D_ExecuteQueryWithNoFielInfo", "x"),
//                 .delay = std::chrono::seconds(5)});              // for timeouts
//   ... call server.Address() ...
//   server.LastRequest().Param("user")           // what the client sent
//
// The operation of a request is the last part of its SOAPAction (after the
// last "/"), or, without one, the name of the first element in the SOAP body;
// a GET request's operation is "GET". An operation with nothing set up gets a
// SOAP fault "no answer set up for <operation>" with HTTP status 500.
//
// Answers may be set up at any time, also while a call is running. Delays and
// slow answers end early when the server is destroyed. Destroy clients before
// their server: a connection a client keeps open holds the server's destructor
// for up to a second after the last answer (the server closes connections
// that stay idle that long; the client then opens a new one).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/text/text.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace hr {

// An HTTP answer, sent as set up.
struct TestReply {
  int status = 200;
  std::string body{};
  std::string content_type = "text/xml; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers{};  // further headers
  std::chrono::milliseconds delay{0};  // before anything is sent
  // Content-Length announces the whole body, but only this many bytes are
  // sent before the connection is closed.
  size_t cut_after = std::string::npos;
  // The body in pieces of this size with a pause before each but the first.
  size_t piece_bytes = 0;
  std::chrono::milliseconds piece_gap{0};
  // Sent in chunked encoding, without Content-Length.
  bool chunked = false;
};

struct RecordedRequest {
  std::string method;
  std::string path;  // with its query
  std::string operation;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body{};
  int remote_port = 0;  // the client's side of the connection

  // The first header of that name (compared case-blind), or empty.
  std::string Header(std::string_view name) const;
  // The children of the operation element: local names and their texts, in
  // document order.
  std::vector<std::pair<std::string, std::string>> Params() const;
  // The text of the child of that name, or empty.
  std::string Param(std::string_view name) const;
};

class SoapTestServer {
 public:
  static constexpr const char* kPath = "/HRWebApp1/NoLogin/HRWebService.asmx";

  // name_space goes on the response elements of Answer and AnswerOutputs.
  explicit SoapTestServer(std::string name_space = "Corvanetix WebService");
  ~SoapTestServer();
  SoapTestServer(const SoapTestServer&) = delete;
  SoapTestServer& operator=(const SoapTestServer&) = delete;

  int Port() const { return port_; }
  // "http://127.0.0.1:PORT" followed by path.
  std::string Url(std::string_view path = kPath) const;
  String Address(std::string_view path = kPath) const;

  // A single output named <operation>Result holding text (escaped here).
  void Answer(const std::string& operation, std::string_view text);
  // Several outputs, in order, each holding its text.
  void AnswerOutputs(const std::string& operation,
                     const std::vector<std::pair<std::string, std::string>>& outputs);
  // A SOAP fault with that fault string.
  void Fault(const std::string& operation, std::string_view fault_string, int status = 500);
  // Exactly this HTTP answer.
  void Reply(const std::string& operation, TestReply reply);
  // An answer made for each request.
  void Handle(const std::string& operation, std::function<TestReply(const RecordedRequest&)> handler);

  std::vector<RecordedRequest> Requests() const;
  size_t RequestCount() const;
  // The last request; an empty one when there was none.
  RecordedRequest LastRequest() const;
  void ClearRequests();

  // Envelopes for answers set up by hand.
  static std::string Envelope(std::string_view operation, std::string_view result_text,
                              std::string_view name_space = "Corvanetix WebService");
  static std::string EnvelopeWithOutputs(
      std::string_view operation, const std::vector<std::pair<std::string, std::string>>& outputs,
      std::string_view name_space = "Corvanetix WebService");
  static std::string FaultEnvelope(std::string_view fault_string,
                                   std::string_view fault_code = "soap:Server");
  // Text escaped for element content.
  static std::string Escape(std::string_view text);

 private:
  // A reply whose body is shared, so a large one is not copied per request.
  struct Prepared {
    TestReply reply;  // without its body
    std::shared_ptr<const std::string> body;
  };
  using Preparer = std::function<Prepared(const RecordedRequest&)>;
  static Prepared Prepare(TestReply reply);
  void SetPreparer(const std::string& operation, Preparer preparer);
  void Serve(const httplib::Request& request, httplib::Response& response);
  // Waits that long unless the server is stopping; false when it is.
  bool Pause(std::chrono::milliseconds wait);

  std::string name_space_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable stopping_cv_;
  bool stopping_ = false;
  std::map<std::string, Preparer> handlers_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace hr
