// The WinHTTP transport against a loopback server in the test itself.
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "platform/http/http.h"

namespace hr {
namespace {

// Runs the transport from NewHttpTransport through real exchanges with an httplib server on
// 127.0.0.1. A LoopbackServer binds a free port and listens on a thread of its own; a test takes
// its addresses from Url, sends through the transport and compares the answer with what the
// handler produces. The handlers echo a request, answer late, redirect, send a large body or ask
// for Basic credentials. Except where a test wants a closed port, the server has to outlive the
// exchanges, since its destructor stops it.
class LoopbackServer {
 public:
  LoopbackServer() {
    server_.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      // A kept connection keeps its client port, so three requests over one socket leave one entry
      // in the set, while a new socket would add another.
      remote_ports_.insert(req.remote_port);
      res.set_header("X-Seen-Action", req.get_header_value("SOAPAction"));
      res.set_content("echo:" + req.body, "text/xml; charset=utf-8");
    });
    server_.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      res.set_content("late", "text/plain");
    });
    server_.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "/echo");
    });
    server_.Get("/large", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(300000, 'x'), "text/plain");
    });
    server_.Get("/secret", [](const httplib::Request& req, httplib::Response& res) {
      // "demo:pw" in base64.
      if (req.get_header_value("Authorization") != "Basic ZGVtbzpwdw==") {
        res.status = 401;
        res.set_header("WWW-Authenticate", "Basic realm=\"hr\"");
        res.set_content("who are you", "text/plain");
        return;
      }
      res.set_content("welcome", "text/plain");
    });
    // Binding comes before the thread starts, so port_ is set before Url can be called; the wait
    // below then holds the test back until the server runs.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackServer() {
    // stop makes listen_after_bind return; without it the join would not end.
    server_.stop();
    thread_.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  size_t ConnectionsSeen() const { return remote_ports_.size(); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::set<int> remote_ports_;
};

HttpRequest Get(const std::string& url) {
  HttpRequest r;
  r.method = "GET";
  r.url = url;
  return r;
}

TEST(WinHttpTransport, PostsHeadersAndBodyAndKeepsTheConnection) {
  LoopbackServer server;
  auto transport = NewHttpTransport();
  // The two characters take three UTF-8 bytes each, which makes 27 bytes in all. The progress
  // counts below are bytes too: 27 sent and, with "echo:" in front, 32 received.
  const std::string body = "<Envelope>提示</Envelope>";
  HttpRequest r;
  // The method stays at HttpRequest's default, which has to be POST for the /echo handler to
  // match.
  r.url = server.Url("/echo");
  r.headers = {{"Content-Type", "text/xml; charset=utf-8"}, {"SOAPAction", "\"urn:x#Op\""}};
  r.body = body;
  int64_t sent_last = -1, sent_total = -1, received_last = -1;
  HttpCallOptions options;
  options.on_send = [&](int64_t so_far, int64_t total) { sent_last = so_far, sent_total = total; };
  options.on_receive = [&](int64_t so_far, int64_t) { received_last = so_far; };
  for (int i = 0; i < 3; ++i) {
    HttpResponse answer = transport->Send(r, options);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.reason, "OK");
    EXPECT_EQ(answer.body, "echo:" + body);
    EXPECT_EQ(answer.Header("x-seen-action"), "\"urn:x#Op\"");
    EXPECT_EQ(answer.Header("Content-Type"), "text/xml; charset=utf-8");
  }
  EXPECT_EQ(sent_last, static_cast<int64_t>(body.size()));
  EXPECT_EQ(sent_total, static_cast<int64_t>(body.size()));
  EXPECT_EQ(received_last, static_cast<int64_t>(5 + body.size()));
  EXPECT_EQ(server.ConnectionsSeen(), 1u);
}

TEST(WinHttpTransport, AnswersComeBackAsTheServerGaveThem) {
  LoopbackServer server;
  auto transport = NewHttpTransport();
  // A redirect is not followed.
  HttpResponse moved = transport->Send(Get(server.Url("/moved")), {});
  EXPECT_EQ(moved.status, 302);
  EXPECT_EQ(moved.Header("Location"), "/echo");
  // Credentials answer the challenge; without them the challenge is the answer.
  HttpRequest secret = Get(server.Url("/secret"));
  EXPECT_EQ(transport->Send(secret, {}).status, 401);
  secret.user_name = "demo";
  secret.password = "pw";
  HttpResponse welcome = transport->Send(secret, {});
  EXPECT_EQ(welcome.status, 200);
  EXPECT_EQ(welcome.body, "welcome");
  // The transport answers a challenge once per Send, so a refused password ends in the second 401
  // instead of a loop.
  secret.password = "wrong";
  EXPECT_EQ(transport->Send(secret, {}).status, 401);
}

TEST(WinHttpTransport, FailedExchangesRaiseTransportErrors) {
  LoopbackServer server;
  auto transport = NewHttpTransport();
  HttpCallOptions options;
  // The /slow handler sleeps 1500 ms, five times this limit.
  options.limits.receive_ms = 300;
  try {
    transport->Send(Get(server.Url("/slow")), options);
    FAIL() << "no receive timeout";
  } catch (const ETransportError& e) {
    EXPECT_TRUE(e.TimedOut());
    EXPECT_NE(std::string(e.what()).find("receive timeout"), std::string::npos) << e.what();
  }

  options = {};
  // The 300000 bytes of /large are announced in Content-Length, so the exchange fails on the head,
  // before its body is read.
  options.limits.max_answer_bytes = 1000;
  EXPECT_THROW(transport->Send(Get(server.Url("/large")), options), ETransportError);

  HttpRequest bad = Get(server.Url("/echo"));
  // Put into the header block as it is, this value would become a second header line; Run refuses
  // it before connecting.
  bad.headers = {{"X-Evil", "a\r\nInjected: yes"}};
  EXPECT_THROW(transport->Send(bad, {}), ETransportError);

  // An exception of a progress handler ends the exchange and reaches the caller.
  struct Stop {};
  options = {};
  options.on_receive = [](int64_t, int64_t) { throw Stop{}; };
  EXPECT_THROW(transport->Send(Get(server.Url("/large")), options), Stop);
  // The transport is still usable afterwards.
  EXPECT_EQ(transport->Send(Get(server.Url("/moved")), {}).status, 302);
}

TEST(WinHttpTransport, RefusedPortIsAConnectionFailure) {
  int port = 0;
  {
    LoopbackServer closed;  // a port that was free a moment ago and is closed now
    port = std::stoi(closed.Url("").substr(17));
  }
  auto transport = NewHttpTransport();
  try {
    transport->Send(Get("http://127.0.0.1:" + std::to_string(port) + "/"), {});
    FAIL() << "connected to a closed port";
  } catch (const ETransportError& e) {
    EXPECT_FALSE(e.TimedOut());
    // The number is part of the text that ErrorText gives for ERROR_WINHTTP_CANNOT_CONNECT.
    EXPECT_NE(std::string(e.what()).find("12029"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace hr
