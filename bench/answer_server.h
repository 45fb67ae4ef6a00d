// A loopback server that answers the client's calls with prebuilt SOAP
// answers and does nothing else, so a measurement sees the client's work and
// the transfer alone. The query's answer is whatever was set last; the
// connect-time and login calls get small fixed answers.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace hr::bench {

class AnswerServer {
 public:
  AnswerServer();
  ~AnswerServer();

  // The service address (http://127.0.0.1:PORT/HRWebApp1/NoLogin/HRWebService.asmx).
  const std::string& Url() const { return url_; }
  // Served to every query until the next call; answer must outlive its use.
  void SetQueryAnswer(const std::string* answer) { query_answer_ = answer; }
  // What a logging-in client is told about unwrapped answers ("IS68").
  void SetPlainAnswers(bool plain) { plain_answers_ = plain; }
  // The last query request's body, as the client sent it.
  std::string LastQueryRequest();

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread serving_;
  std::string url_;
  std::atomic<const std::string*> query_answer_{nullptr};
  std::atomic<bool> plain_answers_{false};
  std::mutex mutex_;
  std::string last_request_;
};

}  // namespace hr::bench
