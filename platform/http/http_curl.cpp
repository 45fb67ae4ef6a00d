// The HTTP transport over libcurl.
//
// One easy handle inside one multi handle per transport: the multi handle's
// connection cache is what keeps the connection open from call to call. The
// transfer is driven by our own loop (perform, then poll for at most the time
// left in the current phase) so that the send and receive limits are checked
// as stall limits of their own phase, to the millisecond; libcurl itself only
// watches the connect limit. The phase moves from connecting to sending when
// libcurl is about to write the request (the pre-request callback), and from
// sending to receiving once the whole body has gone out or the first answer
// byte has come in, whichever is first.
#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>

#include "platform/http/http.h"
#include "platform/http/http_trace.h"

namespace hr {
namespace {

using Clock = std::chrono::steady_clock;

// libcurl's receive buffer is fresh memory on every transfer when it is large:
// one of 512 kB cost about 110 more page faults an answer (some 0.2 ms here),
// while one of 64 kB comes from memory the heap has at hand and costs only a
// few more callbacks on answers of many megabytes.
constexpr long kReceiveBufferBytes = 64 * 1024;

enum class Phase { kConnecting, kSending, kReceiving };

// Loopback is never sent through a proxy; the user's own exceptions still hold.
const std::string& NoProxyList() {
  static const std::string list = [] {
    std::string l = "localhost,127.0.0.1,::1";
    const char* env = std::getenv("no_proxy");
    if (!env) env = std::getenv("NO_PROXY");
    if (env && *env) l += std::string(",") + env;
    return l;
  }();
  return list;
}

struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

Slist BuildHeaders(const HttpRequest& request) {
  Slist list;
  auto add = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (!next) throw ETransportError("out of memory for the request headers", false);
    (void)list.release();
    list.reset(next);
  };
  for (const HttpHeader& h : request.headers) {
    if (h.name.empty() || (h.name + h.value).find_first_of("\r\n") != std::string::npos)
      throw ETransportError("invalid request header \"" + h.name + "\"", false);
    add(h.name + ": " + h.value);
  }
  // A large body is sent at once instead of waiting for the server's go-ahead.
  add("Expect:");
  return list;
}

// One request and its answer, as the callbacks see them.
struct Exchange {
  Exchange(const HttpRequest& r, const HttpCallOptions& o) : request(r), options(o) {}

  const HttpRequest& request;
  const HttpCallOptions& options;
  HttpResponse response;
  Phase phase = Phase::kConnecting;
  Clock::time_point last_move = Clock::now();
  int64_t sent = -1;
  int64_t received = -1;
  int64_t announced = -1;  // the answer's Content-Length
  bool answer_started = false;
  // The answer's head has ended: header lines from here on are the trailers
  // of a chunked body, which never say how long it is.
  bool head_ended = false;
  std::exception_ptr handler_failure;
  std::string failure;  // our own reason to stop, if any
  bool failure_timed_out = false;
  std::string request_head;
  std::string answer_head;

  void Fail(std::string text, bool timed_out) {
    if (!failure.empty()) return;
    failure = std::move(text);
    failure_timed_out = timed_out;
  }

  void Moved() { last_move = Clock::now(); }

  void StartReceiving() {
    if (phase == Phase::kReceiving) return;
    phase = Phase::kReceiving;
    Moved();
  }

  // Milliseconds the poll may wait; marks the exchange failed when the
  // current phase has stalled past its limit.
  int CheckLimits() {
    const HttpLimits& l = options.limits;
    const int64_t limit = phase == Phase::kSending     ? l.send_ms
                          : phase == Phase::kReceiving ? l.receive_ms
                                                       : 0;
    if (limit <= 0) return 1000;
    const int64_t stalled =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_move).count();
    if (stalled < limit) return static_cast<int>(std::clamp<int64_t>(limit - stalled, 1, 1000));
    const std::string ms = std::to_string(limit) + " ms";
    if (phase == Phase::kSending)
      Fail("send timeout: the request did not go out within " + ms, true);
    else if (!answer_started)
      Fail("receive timeout: no answer within " + ms, true);
    else
      Fail("receive timeout: the answer stopped arriving for " + ms, true);
    return 0;
  }
};

int OnPrereq(void* data, char*, char*, int, int) {
  auto* ex = static_cast<Exchange*>(data);
  ex->phase = Phase::kSending;
  ex->sent = -1;
  ex->Moved();
  return CURL_PREREQFUNC_OK;
}

int OnProgress(void* data, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* ex = static_cast<Exchange*>(data);
  try {
    const auto body_size = static_cast<int64_t>(ex->request.body.size());
    if (ex->phase == Phase::kSending && ulnow != ex->sent) {
      ex->sent = ulnow;
      ex->Moved();
      if (ex->options.on_send) ex->options.on_send(ulnow, body_size);
    }
    if (ex->phase == Phase::kSending && ulnow >= body_size) ex->StartReceiving();
    if (dlnow > 0 && dlnow != ex->received) {
      ex->received = dlnow;
      if (ex->options.on_receive) ex->options.on_receive(dlnow, dltotal);
    }
    return 0;
  } catch (...) {
    ex->handler_failure = std::current_exception();
    return 1;
  }
}

// What a callback raises is kept for Send to raise: nothing may be thrown
// through libcurl, which would be left in the middle of its transfer.
template <class Read>
size_t Guarded(Exchange& ex, const Read& read) {
  try {
    return read();
  } catch (...) {
    ex.handler_failure = std::current_exception();
    return 0;
  }
}

size_t ReadHeaderLine(Exchange* ex, std::string_view line) {
  const size_t n = line.size();
  ex->StartReceiving();
  ex->answer_started = true;
  HttpResponse& r = ex->response;
  if (line.starts_with("HTTP/")) {
    // A new answer begins (after an authentication round, say): forget the last one.
    r = HttpResponse{};
    ex->announced = -1;
    ex->head_ended = false;
    ex->answer_head.clear();
    const size_t sp = line.find(' ');
    const size_t sp2 = sp == line.npos ? sp : line.find(' ', sp + 1);
    if (sp != line.npos) {
      const std::string_view code = line.substr(sp + 1, sp2 == line.npos ? 3 : sp2 - sp - 1);
      std::from_chars(code.data(), code.data() + code.size(), r.status);
      if (sp2 != line.npos) r.reason = std::string(TrimHeaderBlanks(line.substr(sp2 + 1)));
    }
  } else if (line == "\r\n" || line == "\n") {
    ex->head_ended = true;
  } else if (const size_t colon = line.find(':'); colon != line.npos) {
    HttpHeader h{std::string(TrimHeaderBlanks(line.substr(0, colon))),
                 std::string(TrimHeaderBlanks(line.substr(colon + 1)))};
    // A Content-Length among the trailers would reserve the body again, and
    // move it under the body reader that reads it meanwhile.
    if (!ex->head_ended && EqualsIgnoreCase(h.name, "Content-Length")) {
      int64_t length = -1;
      std::from_chars(h.value.data(), h.value.data() + h.value.size(), length);
      if (length > ex->options.limits.max_answer_bytes) {
        ex->Fail("the answer announces " + std::to_string(length) + " bytes, more than the limit of " +
                     std::to_string(ex->options.limits.max_answer_bytes),
                 false);
        return 0;
      }
      if (length >= 0) {
        ex->announced = length;
        ReserveAnnouncedBody(r.body, length);
      }
    }
    r.headers.push_back(std::move(h));
  }
  ex->answer_head.append(line);
  return n;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  return Guarded(*ex, [&] { return ReadHeaderLine(ex, std::string_view(data, size * count)); });
}

size_t ReadBodyPiece(Exchange* ex, const char* data, size_t n) {
  std::string& body = ex->response.body;
  if (static_cast<int64_t>(body.size() + n) > ex->options.limits.max_answer_bytes) {
    ex->Fail("the answer is larger than the limit of " +
                 std::to_string(ex->options.limits.max_answer_bytes) + " bytes",
             false);
    return 0;
  }
  if (ex->announced >= 0 && static_cast<int64_t>(body.size() + n) > ex->announced) {
    ex->Fail("the answer goes on past its Content-Length of " + std::to_string(ex->announced) + " bytes", false);
    return 0;
  }
  body.append(data, n);
  if (ex->announced >= 0 && ex->options.body_reader)
    ex->options.body_reader->Received(ex->response.status, body, ex->announced);
  // The reader may have waited for its own work: that is no stall of the server's.
  ex->Moved();
  return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  return Guarded(*ex, [&] { return ReadBodyPiece(ex, data, size * count); });
}

int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  if (type == CURLINFO_HEADER_OUT) static_cast<Exchange*>(user)->request_head.append(data, size);
  return 0;
}

// Whether a request head (of every round) carried Basic credentials. libcurl
// answers with the strongest scheme the server offers, Basic only when there
// is no other, and after that on the same connection without being asked.
bool SentBasicCredentials(std::string_view heads) {
  for (size_t at = 0; at < heads.size();) {
    size_t end = heads.find('\n', at);
    if (end == heads.npos) end = heads.size();
    const std::string_view line = heads.substr(at, end - at);
    if (const size_t colon = line.find(':'); colon != line.npos && EqualsIgnoreCase(line.substr(0, colon), "authorization")) {
      const std::string_view value = TrimHeaderBlanks(line.substr(colon + 1));
      if (value.size() > 6 && EqualsIgnoreCase(value.substr(0, 6), "basic ")) return true;
    }
    at = end + 1;
  }
  return false;
}

class CurlTransport final : public HttpTransport {
 public:
  CurlTransport() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi_ = curl_multi_init();
    easy_ = curl_easy_init();
    if (!multi_ || !easy_) {
      Free();
      throw ETransportError("the HTTP library could not be initialised", false);
    }
  }
  ~CurlTransport() override { Free(); }

  HttpResponse Send(const HttpRequest& request, const HttpCallOptions& options) override {
    Exchange ex(request, options);
    const BodyReaderEnd reader_end{options.body_reader};  // before ex goes with the body
    const Slist headers = BuildHeaders(request);
    Configure(ex, headers.get());
    const CURLcode code = Run(ex);
    if (options.trace) Trace(*options.trace, ex, code);
    if (ex.handler_failure) std::rethrow_exception(ex.handler_failure);
    if (!ex.failure.empty()) throw ETransportError(ex.failure, ex.failure_timed_out);
    if (code == CURLE_PARTIAL_FILE)
      throw ETransportError("the answer ended after " + std::to_string(ex.response.body.size()) +
                                " of its " + std::to_string(ex.announced) + " bytes",
                            false);
    if (code != CURLE_OK) throw ETransportError(ErrorText(code), code == CURLE_OPERATION_TIMEDOUT);
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    ex.response.status = static_cast<int>(status);
    if (SentBasicCredentials(ex.request_head)) ReportBasicCredentialsSent(request.url);
    return std::move(ex.response);
  }

 private:
  void Free() {
    if (easy_) curl_easy_cleanup(easy_);
    if (multi_) curl_multi_cleanup(multi_);
    easy_ = nullptr;
    multi_ = nullptr;
  }

  template <class T>
  void Set(CURLoption option, T value) {
    const CURLcode code = curl_easy_setopt(easy_, option, value);
    if (code != CURLE_OK) throw ETransportError(curl_easy_strerror(code), false);
  }

  void Configure(Exchange& ex, curl_slist* headers) {
    const HttpRequest& r = ex.request;
    error_[0] = '\0';
    Set(CURLOPT_URL, r.url.c_str());
    Set(CURLOPT_PROTOCOLS_STR, "http,https");
    Set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    if (r.method == "POST") {
      Set(CURLOPT_POST, 1L);
      Set(CURLOPT_POSTFIELDS, r.body.data());
      Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
    } else if (r.method == "GET") {
      Set(CURLOPT_HTTPGET, 1L);
    } else {
      throw ETransportError("unsupported HTTP method " + r.method, false);
    }
    Set(CURLOPT_HTTPHEADER, headers);
    Set(CURLOPT_NOSIGNAL, 1L);
    Set(CURLOPT_FOLLOWLOCATION, 0L);
    Set(CURLOPT_SSL_VERIFYPEER, 1L);
    Set(CURLOPT_SSL_VERIFYHOST, 2L);
    Set(CURLOPT_NOPROXY, NoProxyList().c_str());
    Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<int64_t>(ex.options.limits.connect_ms, 0)));
    Set(CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    Set(CURLOPT_ERRORBUFFER, error_);
    Set(CURLOPT_PREREQFUNCTION, &OnPrereq);
    Set(CURLOPT_PREREQDATA, &ex);
    Set(CURLOPT_NOPROGRESS, 0L);
    Set(CURLOPT_XFERINFOFUNCTION, &OnProgress);
    Set(CURLOPT_XFERINFODATA, &ex);
    Set(CURLOPT_HEADERFUNCTION, &OnHeader);
    Set(CURLOPT_HEADERDATA, &ex);
    Set(CURLOPT_WRITEFUNCTION, &OnBody);
    Set(CURLOPT_WRITEDATA, &ex);
    const bool auth = !r.user_name.empty();
    Set(CURLOPT_USERNAME, auth ? r.user_name.c_str() : nullptr);
    Set(CURLOPT_PASSWORD, auth ? r.password.c_str() : nullptr);
    Set(CURLOPT_HTTPAUTH, auth ? CURLAUTH_ANY : CURLAUTH_NONE);
    // The request heads, which the trace shows and which tell the scheme the
    // credentials went in, come through the debug callback.
    Set(CURLOPT_VERBOSE, ex.options.trace || auth ? 1L : 0L);
    Set(CURLOPT_DEBUGFUNCTION, &OnDebug);
    Set(CURLOPT_DEBUGDATA, &ex);
  }

  CURLcode Run(Exchange& ex) {
    CURLMcode mc = curl_multi_add_handle(multi_, easy_);
    if (mc != CURLM_OK) throw ETransportError(curl_multi_strerror(mc), false);
    CURLcode code = CURLE_OK;
    for (;;) {
      int running = 0;
      mc = curl_multi_perform(multi_, &running);
      if (mc != CURLM_OK) {
        ex.Fail(curl_multi_strerror(mc), false);
        break;
      }
      if (running == 0) {
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &left))
          if (msg->msg == CURLMSG_DONE) code = msg->data.result;
        break;
      }
      const int wait_ms = ex.CheckLimits();
      if (!ex.failure.empty()) break;
      curl_multi_poll(multi_, nullptr, 0, wait_ms, nullptr);
    }
    // Taking the handle out in mid-transfer closes that connection; a finished
    // one stays in the cache for the next call.
    curl_multi_remove_handle(multi_, easy_);
    return code;
  }

  // libcurl's text, with the system's reason where a connection failed
  // ("Connection refused", "Network is unreachable").
  std::string ErrorText(CURLcode code) const {
    std::string text = error_[0] ? std::string(error_) : std::string(curl_easy_strerror(code));
    long os_error = 0;
    if (code == CURLE_COULDNT_CONNECT && curl_easy_getinfo(easy_, CURLINFO_OS_ERRNO, &os_error) == CURLE_OK &&
        os_error != 0)
      text += " (" + std::generic_category().message(static_cast<int>(os_error)) + ")";
    return text;
  }

  void Trace(const HttpTrace& trace, const Exchange& ex, CURLcode code) const {
    WriteTraceEntry(trace, "--> " + ex.request.method + " " + ex.request.url, ex.request_head,
                    ex.request.body);
    if (ex.answer_started)
      WriteTraceEntry(trace, "<-- " + std::to_string(ex.response.status), ex.answer_head,
                      ex.response.body);
    if (!ex.failure.empty() || code != CURLE_OK)
      WriteTraceEntry(trace, "--x " + (ex.failure.empty() ? ErrorText(code) : ex.failure), {}, {});
  }

  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;
  char error_[CURL_ERROR_SIZE] = {};
};

}  // namespace

std::unique_ptr<HttpTransport> NewHttpTransport() { return std::make_unique<CurlTransport>(); }

}  // namespace hr
