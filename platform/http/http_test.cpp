/*
 * Runs the platform's HttpTransport against servers on the loopback interface and checks its
 * promises on connection reuse, limits, errors, progress, body readers and credentials, then
 * checks the masking functions on plain strings. Each fixture test registers answers by operation
 * name, adjusts the shared options and sends through one transport, so settings and the open
 * connection carry over between calls within a test. Where the ordinary test server is too
 * well-behaved, raw sockets take its place: one port that never reads, and one that sends fixed
 * bytes. Pointers and views given to the transport refer to locals of the test, which must live
 * until Send is done.
 */
#include "platform/http/http.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/http_trace.h"
#include "platform/soap/testing/soap_test_server.h"

namespace hr {
namespace {

using std::chrono::milliseconds;

// A port whose connections the kernel accepts but nobody ever reads.
class SilentPort {
 public:
  // The address is left with port 0, so the system picks a free port and getsockname reads back
  // which one. There is no accept: once listen has run, the kernel completes connections by
  // itself, and a client can connect and send until the buffers are full.
  SilentPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd_, 4) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("no silent port");
    port_ = ntohs(addr.sin_port);
  }
  ~SilentPort() {
#ifdef _WIN32
    closesocket(fd_);
#else
    close(fd_);
#endif
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class HttpTransportTest : public ::testing::Test {
 protected:
  // The request holds only a view of body, so a string passed in must outlive the Send; the
  // default is a literal and always does. The operation goes into the SOAPAction header in quotes,
  // "ns/Ping" for Ping.
  HttpRequest Request(const std::string& operation, std::string_view body = "<x/>") {
    HttpRequest r;
    r.url = server_.Url();
    r.headers = {{"SOAPAction", "\"ns/" + operation + "\""}, {"Content-Type", "text/xml"}};
    r.body = body;
    return r;
  }

  SoapTestServer server_;
  // Declared after server_ and therefore destroyed before it, so the client side closes its
  // connection while the server still exists.
  std::unique_ptr<HttpTransport> transport_ = NewHttpTransport();
  HttpCallOptions options_;
};

TEST_F(HttpTransportTest, KeepsOneConnectionAcrossCalls) {
  server_.Reply("Ping", {.body = "pong"});
  EXPECT_EQ(transport_->Send(Request("Ping"), options_).body, "pong");
  EXPECT_EQ(transport_->Send(Request("Ping"), options_).body, "pong");
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // The client's port identifies its connection: a second connection would come from another port.
  EXPECT_EQ(requests[0].remote_port, requests[1].remote_port);
}

TEST_F(HttpTransportTest, ReturnsErrorStatusesAndDoesNotFollowRedirects) {
  // The redirect leads back to this same server, so following it would show up as a third request
  // in the count at the end.
  server_.Reply("Moved", {.status = 302, .body = "elsewhere", .headers = {{"Location", server_.Url("/other")}}});
  server_.Reply("Broken", {.status = 500, .body = "oops"});
  const HttpResponse moved = transport_->Send(Request("Moved"), options_);
  EXPECT_EQ(moved.status, 302);
  // Asked for in lower case on purpose, as Header compares names case-blind.
  EXPECT_EQ(moved.Header("location"), server_.Url("/other"));
  const HttpResponse broken = transport_->Send(Request("Broken"), options_);
  EXPECT_EQ(broken.status, 500);
  EXPECT_EQ(broken.reason, "Internal Server Error");
  EXPECT_EQ(broken.body, "oops");
  EXPECT_EQ(server_.RequestCount(), 2u);
}

// Each case ends an exchange at a different point: after the connection drops in the body, at the
// Content-Length header before any body is taken, and, with no length announced, once the body
// itself passes the limit.
TEST_F(HttpTransportTest, BrokenAnswersAreErrors) {
  const std::string big(5000, 'x');
  server_.Reply("Cut", {.body = big, .cut_after = 100});
  server_.Reply("Announced", {.body = big});
  server_.Reply("Chunked", {.body = big, .chunked = true});
  const struct {
    const char* operation;
    int64_t limit;
    const char* message;
  } cases[] = {
      {"Cut", 10000, "the answer ended after 100 of its 5000 bytes"},
      {"Announced", 4000, "the answer announces 5000 bytes, more than the limit of 4000"},
      {"Chunked", 4000, "the answer is larger than the limit of 4000 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    // The limit of 10000 lets the 5000 bytes of Cut through, so the early end is the error
    // reported and not the size.
    options_.limits.max_answer_bytes = c.limit;
    try {
      transport_->Send(Request(c.operation), options_);
      ADD_FAILURE() << "no error";
    } catch (const ETransportError& e) {
      EXPECT_STREQ(e.what(), c.message);
      EXPECT_FALSE(e.TimedOut());
    }
  }
  // The transport recovers from a dropped connection.
  server_.Reply("Ping", {.body = "pong"});
  EXPECT_EQ(transport_->Send(Request("Ping"), options_).body, "pong");
}

// The limit measures the time since the last byte, not the length of the whole answer. Late stays
// silent for 3000 ms against a limit of 300 and fails; Slow takes about 600 ms in all but never
// pauses longer than about 100.
TEST_F(HttpTransportTest, ReceiveLimitIsAStallLimit) {
  options_.limits.receive_ms = 300;
  server_.Reply("Late", {.body = "late", .delay = milliseconds(3000)});
  // Six pieces 100 ms apart: longer than the limit in all, never stalled that long.
  server_.Reply("Slow", {.body = "abcdef", .piece_bytes = 1, .piece_gap = milliseconds(100)});
  try {
    transport_->Send(Request("Late"), options_);
    ADD_FAILURE() << "no timeout";
  } catch (const ETransportError& e) {
    EXPECT_TRUE(e.TimedOut());
    EXPECT_STREQ(e.what(), "receive timeout: no answer within 300 ms");
  }
  // Sent on the transport that has just timed out, so this also shows that an abandoned exchange
  // does not spoil the next one.
  EXPECT_EQ(transport_->Send(Request("Slow"), options_).body, "abcdef");
}

TEST_F(HttpTransportTest, SendLimitRunsOutWhenTheServerDoesNotRead) {
  SilentPort silent;
  // 64 MiB is meant to be far more than the socket buffers on both sides hold, so sending stalls
  // with most of the body still to go.
  const std::string body(64 << 20, 'x');
  HttpRequest request = Request("Upload", body);
  request.url = silent.Url();
  options_.limits.send_ms = 300;
  // Set far above the send limit, so that an error after 300 ms can only come from the sending
  // phase.
  options_.limits.receive_ms = 60000;
  try {
    transport_->Send(request, options_);
    ADD_FAILURE() << "no timeout";
  } catch (const ETransportError& e) {
    EXPECT_TRUE(e.TimedOut());
    EXPECT_STREQ(e.what(), "send timeout: the request did not go out within 300 ms");
  }
}

// Passed on as it is, the value would put a header line of its own, Injected, into the request.
// The libcurl transport refuses it while building the header list, before it connects.
TEST_F(HttpTransportTest, AHeaderWithALineBreakIsRefused) {
  HttpRequest request = Request("Ping");
  request.headers.push_back({"X-Note", "a\r\nInjected: yes"});
  EXPECT_THROW(transport_->Send(request, options_), ETransportError);
}

TEST_F(HttpTransportTest, RefusedConnectionIsAnError) {
  std::string url;
  {
    // This server lives just long enough to be given a port. After the block nothing listens
    // there, so connecting to it is refused.
    SoapTestServer gone;
    url = gone.Url();
  }
  HttpRequest request = Request("Ping");
  request.url = url;
  try {
    transport_->Send(request, options_);
    ADD_FAILURE() << "no error";
  } catch (const ETransportError& e) {
    EXPECT_FALSE(e.TimedOut());
    // The wording comes from the system's library, so only a fragment is compared, one that fits
    // both "Connect" and "connect".
    EXPECT_NE(std::string(e.what()).find("onnect"), std::string::npos) << e.what();
  }
}

TEST_F(HttpTransportTest, ProgressReportsBothDirectionsAndHandlerFailuresPropagate) {
  const std::string upload(3 << 20, 'u');
  server_.Reply("Big", {.body = std::string(2 << 20, 'd')});
  std::vector<std::pair<int64_t, int64_t>> sent, received;
  options_.on_send = [&](int64_t n, int64_t total) { sent.emplace_back(n, total); };
  options_.on_receive = [&](int64_t n, int64_t total) { received.emplace_back(n, total); };
  transport_->Send(Request("Big", upload), options_);
  ASSERT_FALSE(sent.empty());
  ASSERT_FALSE(received.empty());
  // The last report of each direction must have reached the total: 3 << 20 is 3145728 bytes up, 2
  // << 20 is 2097152 down.
  EXPECT_EQ(sent.back(), std::make_pair(int64_t{3 << 20}, int64_t{3 << 20}));
  EXPECT_EQ(received.back(), std::make_pair(int64_t{2 << 20}, int64_t{2 << 20}));
  EXPECT_TRUE(std::is_sorted(sent.begin(), sent.end()));
  EXPECT_TRUE(std::is_sorted(received.begin(), received.end()));

  // The libcurl transport catches this inside its callback, stops the transfer and raises it again
  // from Send. The checks below make sure that type and text arrive unchanged instead of being
  // wrapped in an ETransportError.
  options_.on_receive = [](int64_t, int64_t) { throw std::runtime_error("cancelled by the user"); };
  EXPECT_THROW(
      {
        try {
          transport_->Send(Request("Big"), options_);
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "cancelled by the user");
          // Thrown on so that the surrounding EXPECT_THROW sees it; the inner catch is there only
          // to compare the text.
          throw;
        }
      },
      std::runtime_error);
}

// Records what a body reader is shown.
class RecordingReader final : public HttpBodyReader {
 public:
  // Notes the address and size of each view, so a test can tell whether the body moved, and copies
  // the content because the view is not valid for good. The record is made before the throw, so a
  // failing call is recorded too.
  void Received(int status, std::string_view body, int64_t announced) override {
    shown.push_back({status, body.data(), body.size(), announced});
    last = std::string(body);
    if (fail_at && body.size() >= fail_at) throw std::runtime_error("the reader gives up");
  }
  void Ended() noexcept override { ++ended; }

  struct Shown {
    int status;
    const char* data;
    size_t size;
    int64_t announced;
  };
  std::vector<Shown> shown;
  std::string last;
  int ended = 0;
  // Body size from which Received throws; 0 means it does not throw.
  size_t fail_at = 0;
};

TEST_F(HttpTransportTest, TheBodyReaderSeesTheAnnouncedBodyGrowInPlace) {
  std::string big(3 << 20, '\0');
  // The pattern repeats every 23 bytes, which does not divide a power of two. A 64 kB piece put
  // one piece too far along would be off by 65536 mod 23 = 9 letters and fail the comparison.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 23);
  server_.Reply("Big", {.body = big});
  server_.Reply("Chunked", {.body = big, .chunked = true});
  server_.Reply("Cut", {.body = big, .cut_after = 100000});
  server_.Handle("Secret", [&](const RecordedRequest& r) {
    // A request without credentials gets the challenge, a repeated one with them the large body,
    // so one Send goes through two rounds.
    if (r.Header("Authorization").empty())
      return TestReply{.status = 401, .body = "who?", .headers = {{"WWW-Authenticate", "Basic realm=\"hr\""}}};
    return TestReply{.body = big};
  });
  {
    RecordingReader reader;
    // options_ keeps this address after the block has ended, so each block sets its own reader
    // before it sends.
    options_.body_reader = &reader;
    const HttpResponse r = transport_->Send(Request("Big"), options_);
    EXPECT_EQ(reader.ended, 1);
    ASSERT_FALSE(reader.shown.empty());
    EXPECT_EQ(reader.last, big);
    for (const auto& s : reader.shown) {
      EXPECT_EQ(s.status, 200);
      EXPECT_EQ(s.data, reader.shown[0].data);  // never moved
      EXPECT_EQ(s.announced, static_cast<int64_t>(big.size()));
    }
    EXPECT_EQ(r.body.data(), reader.shown[0].data);  // and returned where it lay
  }
  {
    // Two rounds: the challenge's body and the answer's, each with its status.
    RecordingReader reader;
    options_.body_reader = &reader;
    HttpRequest request = Request("Secret");
    request.user_name = "web";
    request.password = "s3cret";
    EXPECT_EQ(transport_->Send(request, options_).body, big);
    ASSERT_FALSE(reader.shown.empty());
    EXPECT_EQ(reader.shown.back().status, 200);
    EXPECT_EQ(reader.last, big);
    // Once per Send, not once per round.
    EXPECT_EQ(reader.ended, 1);
  }
  {
    RecordingReader reader;  // without Content-Length: nothing is shown
    options_.body_reader = &reader;
    EXPECT_EQ(transport_->Send(Request("Chunked"), options_).body, big);
    EXPECT_TRUE(reader.shown.empty());
    EXPECT_EQ(reader.ended, 1);
  }
  // Cut ends at 100000 bytes, below the 1048576 at which the reader throws, so the transport fails
  // there; with Big the reader itself does. Ended must be called once either way.
  for (const char* failing : {"Cut", "Big"}) {
    SCOPED_TRACE(failing);
    RecordingReader reader;  // ended too when the exchange fails, or the reader does
    reader.fail_at = 1 << 20;
    options_.body_reader = &reader;
    // Any exception will do, since the two cases throw different types: the transport's error and
    // the reader's own.
    EXPECT_ANY_THROW(transport_->Send(Request(failing), options_));
    EXPECT_EQ(reader.ended, 1);
  }
}

#ifndef _WIN32
// A server that answers one request with the bytes given, as they are: for
// answers no well-behaved server library writes.
class RawAnswerPort {
 public:
  // port_ is listening before the thread starts, so a client may connect at once. The thread
  // starts in the constructor body, when all the members it uses exist.
  explicit RawAnswerPort(std::string answer) : port_(), answer_(std::move(answer)) {
    thread_ = std::thread([this] { Serve(); });
  }
  // Waits for Serve, which blocks in accept until a client comes. A test that creates this object
  // therefore has to connect to it, or the destructor does not return.
  ~RawAnswerPort() { thread_.join(); }
  std::string Url() const { return port_.Url(); }

 private:
  void Serve() {
    const int fd = accept(port_.Fd(), nullptr, nullptr);
    if (fd < 0) return;
    // The request's head, then as many bytes as it announces.
    std::string request;
    char chunk[4096];
    // Not known until the head is complete, and the largest possible value until then, so the loop
    // keeps reading.
    size_t want = std::string::npos;
    // The whole request is read before answering, because closing a socket with unread input can
    // reset the connection and lose the answer on its way.
    while (request.size() < want) {
      const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      request.append(chunk, static_cast<size_t>(n));
      const size_t head_end = request.find("\r\n\r\n");
      const size_t length = request.find("Content-Length: ");
      // The 4 is the blank line's length and the 16 that of "Content-Length: ". With the head
      // ending at offset 200 and 4 bytes announced, want becomes 208.
      if (head_end != std::string::npos && length != std::string::npos)
        want = head_end + 4 + std::stoul(request.substr(length + 16));
    }
    send(fd, answer_.data(), answer_.size(), 0);
    close(fd);
  }

  SilentPort port_;
  std::string answer_;
  std::thread thread_;
};

// libcurl hands a chunked body's trailers to the header callback after the
// body: one that says Content-Length must not reserve the body again, which
// would move it under a reader that reads it on another thread.
TEST_F(HttpTransportTest, TrailersDoNotMoveTheBodyUnderItsReader) {
  const std::string body(100, 'x');
  // The chunk size 64 is hexadecimal, so 100 bytes; the chunk of size 0 ends the body and the
  // trailer follows. The length in the head is there because the reader is shown only answers that
  // announce one.
  RawAnswerPort port(
      "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 100\r\nTransfer-Encoding: chunked\r\n"
      "Trailer: Content-Length\r\n\r\n64\r\n" + body + "\r\n0\r\nContent-Length: 99999999\r\n\r\n");
  RecordingReader reader;
  options_.body_reader = &reader;
  HttpRequest request = Request("Any");
  request.url = port.Url();
  const HttpResponse r = transport_->Send(request, options_);
  EXPECT_EQ(r.body, body);
  ASSERT_FALSE(reader.shown.empty());
  EXPECT_EQ(r.body.data(), reader.shown[0].data);
  // Had the trailer been obeyed, about 100 million bytes would have been reserved; staying below 1
  // MiB shows that it was not.
  EXPECT_LT(r.body.capacity(), size_t{1} << 20);
}

// A length no buffer of this process can have is a clear error of the
// exchange, however high the limit is set.
TEST_F(HttpTransportTest, AnAnnouncedLengthThatCannotBeHeldIsRefused) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator ends the process on a request this size instead of failing it";
#endif
  // The number still fits a signed 64-bit integer, whose maximum is about 9.22e18, so it is read
  // as a valid length and the failure comes from reserving the buffer.
  RawAnswerPort port("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 9000000000000000000\r\n\r\nabc");
  // Raised to the maximum so that the ordinary size check lets the length pass.
  options_.limits.max_answer_bytes = INT64_MAX;
  HttpRequest request = Request("Any");
  request.url = port.Url();
  try {
    transport_->Send(request, options_);
    FAIL() << "no error";
  } catch (const ETransportError& e) {
    EXPECT_STREQ(e.what(), "the answer announces 9000000000000000000 bytes, more than this process can hold");
  }
}
#endif

// Follows one exchange through the challenge and then looks at its trace: the markup, the header
// names and the status must still be readable, while the password in the body and the one in the
// Authorization header must not appear.
TEST_F(HttpTransportTest, CredentialsAnswerTheChallengeAndTheTraceMasksSecrets) {
  server_.Handle("Secret", [](const RecordedRequest& r) {
    if (r.Header("Authorization").empty())
      return TestReply{.status = 401, .headers = {{"WWW-Authenticate", "Basic realm=\"hr\""}}};
    return TestReply{.body = "<ok/>"};
  });
  std::string trace;
  options_.trace = std::make_shared<HttpTrace>(
      HttpTrace{[&](std::string_view text) { trace += text; }, {"pasword"}});
  HttpRequest request = Request("Secret", "<Login><user>u</user><pasword>p4ss</pasword></Login>");
  request.user_name = "web";
  request.password = "s3cret";
  EXPECT_EQ(transport_->Send(request, options_).status, 200);
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Header("Authorization"), "");  // never sent unasked
  EXPECT_EQ(requests[1].Header("Authorization"), "Basic d2ViOnMzY3JldA==");  // web:s3cret

  // The neighbouring user element stays readable, which shows that only the listed name is masked.
  EXPECT_NE(trace.find("<user>u</user><pasword>***</pasword>"), std::string::npos) << trace;
  EXPECT_NE(trace.find("Authorization: ***"), std::string::npos) << trace;
  // The final status is the one shown, as a new status line makes the transport forget the answer
  // before it.
  EXPECT_NE(trace.find("<-- 200"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("p4ss"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("d2ViOnMzY3JldA"), std::string::npos) << trace;
}

// The password goes as Basic only when the server offers nothing stronger;
// over plain http the handler hears of it.
TEST_F(HttpTransportTest, CredentialsTakeTheStrongestSchemeOfferedAndBasicOverHttpIsReported) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> challenge;
    const char* answered;  // how the Authorization header starts
    bool reported;
  } cases[] = {
      {{{"WWW-Authenticate", "Basic realm=\"hr\""}}, "Basic ", true},
#ifndef _WIN32  // Wine's WinHTTP has no Digest and needs a domain helper for NTLM
      {{{"WWW-Authenticate", "Basic realm=\"hr\""}, {"WWW-Authenticate", "Digest realm=\"hr\", nonce=\"n0\", qop=\"auth\""}},
       "Digest ", false},
      {{{"WWW-Authenticate", "NTLM"}, {"WWW-Authenticate", "Basic realm=\"hr\""}}, "NTLM ", false},
#endif
  };
  int reports = 0;
  // The handler is process-wide and counts into a local variable, so it is taken out again at the
  // end of the test.
  SetClearTextPasswordHandler([&reports] { ++reports; });
  for (const Case& c : cases) {
    server_.Handle("Secret", [&c](const RecordedRequest& r) {
      if (r.Header("Authorization").empty()) return TestReply{.status = 401, .headers = c.challenge};
      return TestReply{.body = "<ok/>"};
    });
    server_.ClearRequests();
    // Counted afresh for each case, so one report cannot be credited to the next.
    reports = 0;
    HttpRequest request = Request("Secret");
    request.user_name = "web";
    request.password = "s3cret";
    // A new transport for each case, so no connection that is already authenticated carries over
    // from the one before.
    NewHttpTransport()->Send(request, options_);
    const auto requests = server_.Requests();
    // At least two, as a scheme may need further rounds. The first request goes without
    // credentials and the second shows the scheme chosen.
    ASSERT_GE(requests.size(), 2u) << c.answered;
    EXPECT_TRUE(requests[1].Header("Authorization").starts_with(c.answered)) << requests[1].Header("Authorization");
    EXPECT_EQ(reports, c.reported ? 1 : 0) << c.answered;
  }
  SetClearTextPasswordHandler(nullptr);
}

TEST(HttpTrace, MasksElementContentAndAuthorizationValues) {
  const std::vector<std::string> names = {"pasword"};
  // The rows cover a plain element, a prefixed one, an empty tag beside an open-and-close pair, a
  // longer name that must not match, and content cut off before its closing tag. The empty tag has
  // no content to hide and stays as it is, but the pair gets the stars even with nothing inside.
  const struct {
    const char* text;
    const char* masked;
  } elements[] = {
      {"<a><pasword>x</pasword></a>", "<a><pasword>***</pasword></a>"},
      {"<p:pasword xmlns:p=\"n\">x y</p:pasword>", "<p:pasword xmlns:p=\"n\">***</p:pasword>"},
      {"<pasword/><pasword></pasword>", "<pasword/><pasword>***</pasword>"},
      {"<paswordX>x</paswordX><user>u</user>", "<paswordX>x</paswordX><user>u</user>"},
      {"<pasword>cut off", "<pasword>***"},
      {"plain text", "plain text"},
  };
  for (const auto& c : elements) EXPECT_EQ(MaskElements(c.text, names), c.masked) << c.text;
  // Names are matched whole and case-blind: the lower-case header is masked with its spelling
  // kept, while X-Authorization-Hint merely contains the word and passes through.
  EXPECT_EQ(MaskAuthorization("POST / HTTP/1.1\r\nauthorization: Basic abc\r\nProxy-Authorization: x\r\n"
                              "X-Authorization-Hint: keep\r\n"),
            "POST / HTTP/1.1\r\nauthorization: ***\r\nProxy-Authorization: ***\r\n"
            "X-Authorization-Hint: keep\r\n");
}

TEST(HttpTrace, MasksTheUserInformationOfUrls) {
  // An '@' counts only between "://" and the end of the host, whatever the scheme: those in a
  // query, a path or a mail address stay. The third row has a password containing '@', which must
  // be hidden up to the last one.
  const struct {
    const char* text;
    const char* masked;
  } cases[] = {
      {"--> POST http://user:secret@h:8/p?q=a@b", "--> POST http://***@h:8/p?q=a@b"},
      {"https://token@h and ftp://a:b@c/", "https://***@h and ftp://***@c/"},
      {"at http://u:p@w@h/x.", "at http://***@h/x."},
      {"<a href=\"http://h/x@y\">mail a@b</a>", "<a href=\"http://h/x@y\">mail a@b</a>"},
      {"http://h:1/ no user, ://", "http://h:1/ no user, ://"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskUrlCredentials(c.text), c.masked) << c.text;
}

}  // namespace
}  // namespace hr
