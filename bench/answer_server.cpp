#include "bench/answer_server.h"

#include <httplib.h>

#include <chrono>
#include <map>
#include <stdexcept>

#include "service/http_server.h"
#include "service/soap_message.h"

namespace hr::bench {

namespace {

// The operation a SOAPAction header names: what follows the last "/".
std::string OperationOf(const httplib::Request& req) {
  std::string action = req.get_header_value("SOAPAction");
  if (!action.empty() && action.back() == '"') action.pop_back();
  const size_t slash = action.rfind('/');
  return slash == std::string::npos ? action : action.substr(slash + 1);
}

const std::map<std::string, std::string>& FixedAnswers() {
  static const std::map<std::string, std::string> answers = {
      {"GetApplicationId", SoapResponse("GetApplicationId", "hrbench")},
      {"GetColor", SoapResponse("GetColor", "16777215")},
      {"GetIsOracle", SoapResponse("GetIsOracle", "false")},
      {"D_GetCodeLabel", SoapResponse("D_GetCodeLabel", "loading")},
      // A host's login: any user is person 1001, the service has no title.
      {"Login", SoapResponse("Login", "1001")},
      {"ExecuteScalar", SoapResponse("ExecuteScalar", "")},
  };
  return answers;
}

}  // namespace

AnswerServer::AnswerServer() : server_(std::make_unique<httplib::Server>()) {
  server_->set_keep_alive_max_count(1000);
  // An answer's head and its last short segment go out at once: held back
  // until the head is acknowledged, they met the receiver's delayed
  // acknowledgement now and then, and a 1 MB fetch took 40 ms instead of one.
  server_->set_tcp_nodelay(true);
  server_->Post(kServicePath, [this](const httplib::Request& req, httplib::Response& res) {
    const std::string op = OperationOf(req);
    if (op == "D_ExecuteQueryWithNoFielInfo") {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        last_request_ = req.body;
      }
      const std::string* answer = query_answer_.load();
      if (!answer) {
        res.status = 500;
        return;
      }
      // Written straight from the prebuilt text: the server copies nothing.
      res.set_content_provider(answer->size(), "text/xml; charset=utf-8",
                               [answer](size_t offset, size_t length, httplib::DataSink& sink) {
                                 sink.write(answer->data() + offset, std::min<size_t>(length, 1 << 20));
                                 return true;
                               });
      return;
    }
    if (op == "DecryptStr") {
      // "IS68" asks whether answers come unwrapped; every other setting is off.
      const bool yes = plain_answers_ && req.body.find(">IS68<") != std::string::npos;
      res.set_content(SoapResponse("DecryptStr", yes ? "1" : "0"), "text/xml; charset=utf-8");
      return;
    }
    auto fixed = FixedAnswers().find(op);
    if (fixed == FixedAnswers().end()) {
      res.status = 500;
      res.set_content(SoapFaultMessage(FaultCode::kClient, "not served here: " + op), "text/xml; charset=utf-8");
      return;
    }
    res.set_content(fixed->second, "text/xml; charset=utf-8");
  });
  const int port = server_->bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error("cannot bind the answer server");
  url_ = "http://127.0.0.1:" + std::to_string(port) + kServicePath;
  serving_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

AnswerServer::~AnswerServer() {
  server_->stop();
  serving_.join();
}

std::string AnswerServer::LastQueryRequest() {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_request_;
}

}  // namespace hr::bench
