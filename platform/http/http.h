// HTTP exchanges for the SOAP runtime, behind one seam.
//
// An HttpTransport sends one request and reads its whole answer, blocking the
// calling thread. One transport keeps its connection to a server open between
// calls, so a run of calls to the same service shares one connection. On Linux
// the transport is libcurl (http_curl.cpp); every implementation follows the
// rules below.
//
// Rules every transport keeps:
// - HTTPS certificates and host names are always verified.
// - Redirects are never followed: a 3xx answer comes back as it is.
// - An answer that ends before its announced Content-Length is an error.
// - The answer body is read into one buffer, reserved once from Content-Length;
//   an answer that goes on past its Content-Length is an error, so that buffer
//   never moves once reserved.
// - The body reader, if any, is shown the body so far whenever it grows, for
//   an answer that announced its Content-Length only.
// - Limits (HttpLimits) are watched phase by phase: connecting, sending the
//   request, then waiting for and receiving the answer. The send and receive
//   limits are stall limits: they run out when their phase moves no byte for
//   that long, so a large answer that keeps arriving never times out. Time
//   the body reader takes in Received is not counted as a stall.
// - Progress is reported whenever the byte count of a phase grows.
// - An exception thrown by a progress handler or the body hook ends the exchange and reaches the
//   caller of Send unchanged.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure/failure.h"

namespace hr {

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string method = "POST";  // "POST" or "GET"
  std::string url;              // http:// or https:// only
  // Sent in this order. Names and values must not hold CR or LF.
  std::vector<HttpHeader> headers;
  // Not copied: it must stay alive until Send returns.
  std::string_view body;
  // Answered to the server's authentication challenge (never sent unasked).
  std::string user_name;
  std::string password;
};

struct HttpResponse {
  int status = 0;
  std::string reason;  // the status line's reason phrase, as the server sent it
  std::vector<HttpHeader> headers;
  std::string body;

  // The first header of that name (compared case-blind), or empty.
  std::string_view Header(std::string_view name) const;
};

// 0 in a limit means no limit (for connecting: the transport's own default).
struct HttpLimits {
  int64_t connect_ms = 0;
  int64_t send_ms = 0;
  int64_t receive_ms = 0;
  // An answer announcing or reaching more bytes than this is refused.
  int64_t max_answer_bytes = int64_t{1} << 30;
};

// Bytes so far and total bytes (0 when the total is not known).
using HttpProgress = std::function<void(int64_t so_far, int64_t total)>;

// Shown the answer's body while it arrives (HttpCallOptions::body_reader), on
// the calling thread.
class HttpBodyReader {
 public:
  virtual ~HttpBodyReader() = default;
  // The answer's status, its body so far and its announced Content-Length,
  // each time the body grows. The view lies in HttpResponse::body, reserved
  // from that length: what it shows stays where it is, unchanged, until
  // Ended, so another thread may read it meanwhile. The reader may give the
  // pages of what it has read back to the system (ReleasePages, which makes
  // them read as zeros in the body returned), but not while the exchange is
  // traced, as the trace shows the body. A later round of the
  // same exchange (after an authentication challenge) is a new answer in a
  // new buffer, shown with its own status. The reader may wait here for its
  // own reading to catch up, which leaves the rest of the answer with the
  // system's socket buffers and the server; it must not wait for anything
  // that needs this thread or more of the body than it was shown.
  virtual void Received(int status, std::string_view body, int64_t announced) = 0;
  // The exchange is over, whichever way it ended: called once, before Send
  // returns or throws, after which the body may move or go.
  virtual void Ended() noexcept = 0;
};

// Where exchanges are written for diagnosis: request and answer, headers and
// bodies. Authorization headers and the user information of URLs are always
// masked; so is the content of every element whose local name is in
// masked_elements.
struct HttpTrace {
  std::function<void(std::string_view text)> write;
  std::vector<std::string> masked_elements;
};

struct HttpCallOptions {
  HttpLimits limits;
  HttpProgress on_send;
  HttpProgress on_receive;
  HttpBodyReader* body_reader = nullptr;  // none: the body is only returned
  std::shared_ptr<const HttpTrace> trace;  // none: no trace
};

// An exchange that could not be completed: no connection, a limit ran out, a
// broken or oversized answer. The message is the transport's error text.
class ETransportError : public Exception {
 public:
  ETransportError(std::string_view utf8_message, bool timed_out)
      : Exception(utf8_message), timed_out_(timed_out) {}
  bool TimedOut() const { return timed_out_; }

 private:
  bool timed_out_;
};

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // Any answer the server gives, whatever its status, is returned; only a failed
  // exchange throws (ETransportError, or what a progress handler threw).
  virtual HttpResponse Send(const HttpRequest& request, const HttpCallOptions& options) = 0;
};

// A new transport with no connection yet.
std::unique_ptr<HttpTransport> NewHttpTransport();

// text with the user information of every URL in it ("http://user:secret@")
// replaced by "***" ("http://***@"), for traces, error lines and status text.
std::string MaskUrlCredentials(std::string_view text);

// The process-wide trace that SOAP transports use (none at start).
void SetHttpTrace(std::shared_ptr<const HttpTrace> trace);
std::shared_ptr<const HttpTrace> CurrentHttpTrace();

// Credentials answer a challenge with the strongest scheme the server offers:
// Negotiate, NTLM and Digest never send the password itself, Basic does. When
// an exchange over plain http (not https) had to answer with Basic, anyone on
// the way could read the password: the process-wide handler set here (none at
// start) is called after that exchange, on its thread.
void SetClearTextPasswordHandler(std::function<void()> handler);

}  // namespace hr
