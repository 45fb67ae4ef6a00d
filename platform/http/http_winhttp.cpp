// The HTTP transport over WinHTTP, in its synchronous mode.
//
// One WinHTTP session per transport, and one connection handle for the server
// last spoken to: WinHTTP keeps the socket of a finished exchange alive in the
// session, so a run of calls to one service shares one connection. The limits
// map onto WinHTTP's own time-outs, which hold for each network operation
// (connecting, each send, each receive) and so are stall limits as the rules
// want; the wait for the answer's head gets the receive limit as well, in place
// of WinHTTP's own 90 seconds.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <exception>
#include <string>

#include "platform/http/http.h"
#include "platform/http/http_trace.h"

namespace hr {
namespace {

// Carries out one HTTP exchange per Send call and hands back the answer, or raises
// ETransportError. Send builds an Exchange, which gathers the heads, the answer and any failure
// text, and lets Run do the work; whatever the outcome, the trace is written from that Exchange.
// Run checks the request, splits the URL, reuses or opens the connection, sets up a request
// handle, then sends and reads the head and body, with one more round if the server asks for
// credentials. The session and connection handles outlast the exchange, the request handle does
// not. This constant caps each single write and read of a body.
constexpr DWORD kChunkBytes = 512 * 1024;
// Stands in when connect_ms is zero or negative, so connecting has a limit even if the caller sets
// none.
constexpr int kDefaultConnectMs = 60000;

// Copying unit by unit is enough because wchar_t is a 16-bit UTF-16 unit on Windows, the same as
// char16_t.
std::wstring Wide(std::string_view utf8) {
  const String text = FromUtf8(utf8);
  return std::wstring(text.begin(), text.end());
}

// length counts UTF-16 units, not bytes; callers holding a byte count divide it first.
std::string Narrow(const wchar_t* text, size_t length) {
  return ToUtf8(StringView(reinterpret_cast<const char16_t*>(text), length));
}

// WinHTTP's error codes in words; the system's own text for the others.
std::string ErrorText(DWORD err) {
  // The codes are kept in the texts so that a log or a test can look for the number whatever the
  // wording.
  switch (err) {
    case ERROR_WINHTTP_TIMEOUT: return "the operation timed out (12002)";
    case 10060: return "the operation timed out (10060)";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "the server name could not be resolved (12007)";
    case ERROR_WINHTTP_CANNOT_CONNECT: return "could not connect to the server: connection refused or unreachable (12029)";
    case ERROR_WINHTTP_CONNECTION_ERROR: return "the connection to the server was reset (12030)";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return "the server's answer is not valid HTTP (12152)";
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: return "the URL's scheme is neither http nor https (12006)";
    case ERROR_WINHTTP_INVALID_URL: return "the URL is not valid (12005)";
    case ERROR_WINHTTP_SECURE_FAILURE: return "the server's certificate failed the security checks (12175)";
    case ERROR_WINHTTP_SECURE_INVALID_CA: return "the server's certificate is not from a trusted authority (12045)";
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID: return "the server's certificate names another host (12038)";
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID: return "the server's certificate has expired or is not yet valid (12037)";
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR: return "the secure channel could not be set up (12157)";
    default: break;
  }
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
  // pointer, so it must be released with LocalFree. The winhttp.dll module is named because
  // WinHTTP's own messages are kept there and not in the system table.
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_HMODULE |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           GetModuleHandleW(L"winhttp.dll"), err, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // TrimHeaderBlanks returns a view into Narrow's temporary, so the copy into a string has to
  // happen within this expression. It also drops the line end that system messages carry.
  std::string text = n ? std::string(TrimHeaderBlanks(Narrow(buffer, n))) : "WinHTTP error";
  if (buffer) LocalFree(buffer);
  return text + " (" + std::to_string(err) + ")";
}

// Sole owner of a WinHTTP handle: copying is forbidden because two owners would close it twice.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HINTERNET h) : h_(h) {}
  ~Handle() { Reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  // The old handle is closed before the new one is stored, so h must not be the handle already
  // held.
  void Reset(HINTERNET h = nullptr) {
    if (h_) WinHttpCloseHandle(h_);
    h_ = h;
  }
  HINTERNET Get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HINTERNET h_ = nullptr;
};

// Wine reports a socket's time-out (WSAETIMEDOUT) where Windows says 12002.
bool IsTimeout(DWORD err) { return err == ERROR_WINHTTP_TIMEOUT || err == 10060; }

// Brings a limit into the range that fits both DWORD and int: -5 becomes 0, and 3000000000 becomes
// 2147483647 instead of turning negative in Configure's casts.
DWORD Ms(int64_t ms) { return static_cast<DWORD>(std::clamp<int64_t>(ms, 0, INT_MAX)); }

// One request and its answer.
struct Exchange {
  // Keeps references only, so the request and options must outlive the exchange; Send's arguments
  // do.
  Exchange(const HttpRequest& r, const HttpCallOptions& o) : request(r), options(o) {}

  const HttpRequest& request;
  const HttpCallOptions& options;
  HttpResponse response;
  // The Content-Length of the current answer, or -1 while none is known; 0 is a real length, an
  // empty body.
  int64_t announced = -1;
  std::string request_head;
  std::string answer_head;
  // Tells Trace whether there is an answer to write; it stays false if the exchange fails before a
  // head arrives.
  bool answer_started = false;
  std::string failure;

  // The text is stored before the throw so that Trace can write it once the exception reaches
  // Send.
  [[noreturn]] void Fail(std::string text, bool timed_out) {
    failure = text;
    throw ETransportError(text, timed_out);
  }

  // A failed WinHTTP call: a time-out is told in the terms of the phase.
  [[noreturn]] void FailCall(DWORD err, std::string_view timeout_text) {
    // With an empty timeout_text a time-out is described by ErrorText, but the exception is still
    // marked as timed out.
    if (IsTimeout(err) && !timeout_text.empty()) Fail(std::string(timeout_text), true);
    Fail(ErrorText(err), IsTimeout(err));
  }
};

std::string LimitText(int64_t ms) { return std::to_string(ms) + " ms"; }

// Asks twice: the first call has no buffer and is expected to fail, giving the size needed in
// bytes, and the second fills a buffer of that size. On success bytes no longer counts the
// terminating null, so the null is left out of the result. Any other outcome gives an empty
// string.
std::string QueryRawHeaders(HINTERNET request, DWORD which) {
  DWORD bytes = 0;
  WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &bytes,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0) return {};
  std::wstring raw(bytes / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, raw.data(), &bytes, WINHTTP_NO_HEADER_INDEX))
    return {};
  return Narrow(raw.data(), bytes / sizeof(wchar_t));
}

// The strongest scheme both sides know.
DWORD ChooseScheme(DWORD supported) {
  // The order of this list is the preference: a server offering Basic and Digest gets Digest, and
  // Basic is taken when none of the other three is offered.
  for (DWORD scheme : {WINHTTP_AUTH_SCHEME_NEGOTIATE, WINHTTP_AUTH_SCHEME_NTLM, WINHTTP_AUTH_SCHEME_DIGEST,
                       WINHTTP_AUTH_SCHEME_BASIC})
    if (supported & scheme) return scheme;
  // No common scheme; Run then returns the challenge itself as the answer.
  return 0;
}

class WinHttpTransport final : public HttpTransport {
 public:
  WinHttpTransport() {
    session_.Reset(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session_) throw ETransportError("the HTTP library could not be initialised: " + ErrorText(GetLastError()), false);
  }

  HttpResponse Send(const HttpRequest& request, const HttpCallOptions& options) override {
    Exchange ex(request, options);
    const BodyReaderEnd reader_end{options.body_reader};  // before ex goes with the body
    try {
      Run(ex);
    } catch (const ETransportError& e) {
      // Errors raised through Fail have left their text already; this covers those thrown
      // elsewhere, such as by ReserveAnnouncedBody.
      if (ex.failure.empty()) ex.failure = e.what();
      if (options.trace) Trace(*options.trace, ex);
      throw;
    } catch (...) {
      // An exception of another type, for instance from a progress handler, is traced without a
      // failure line and passed on unchanged.
      if (options.trace) Trace(*options.trace, ex);
      throw;
    }
    // Tracing comes before the move below, which takes the body out of ex.
    if (options.trace) Trace(*options.trace, ex);
    return std::move(ex.response);
  }

 private:
  void Run(Exchange& ex) {
    const HttpRequest& r = ex.request;
    if (r.method != "POST" && r.method != "GET") ex.Fail("unsupported HTTP method " + r.method, false);
    std::wstring header_block;
    for (const HttpHeader& h : r.headers) {
      // Name and value are joined so that one search covers both. A CR or LF in either would end
      // the line early and let the rest count as another header.
      if (h.name.empty() || (h.name + h.value).find_first_of("\r\n") != std::string::npos)
        ex.Fail("invalid request header \"" + h.name + "\"", false);
      header_block += Wide(h.name + ": " + h.value + "\r\n");
    }

    const std::wstring url = Wide(r.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // A length of -1 with a null pointer asks WinHttpCrackUrl to point into url instead of
    // copying. The parts are therefore not null-terminated, need their lengths, and hold only
    // while url lives.
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts))
      ex.Fail("malformed URL \"" + r.url + "\": " + ErrorText(GetLastError()), false);
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
      ex.Fail("unsupported URL scheme in \"" + r.url + "\"", false);
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    // The extra part begins with the question mark, so "/a" and "?b=1" join to "/a?b=1".
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";
    Connect(ex, host, parts.nPort);

    // A local Handle, so the request is closed on every way out, exceptions included, while
    // connection_ stays for the next call.
    Handle request(WinHttpOpenRequest(connection_.Get(), Wide(r.method).c_str(), path.c_str(), nullptr,
                                      WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                      parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
    if (!request) ex.Fail(ErrorText(GetLastError()), false);
    Configure(ex, request.Get());
    // ADD with REPLACE adds a header that is not there yet and gives an existing one the caller's
    // value instead of a second line.
    if (!header_block.empty() &&
        !WinHttpAddRequestHeaders(request.Get(), header_block.c_str(), static_cast<DWORD>(header_block.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
      ex.Fail("invalid request headers: " + ErrorText(GetLastError()), false);

    // A second round answers the server's authentication challenge.
    bool credentials_given = false;
    // Runs at most twice: credentials_given ends it after the retry. A 401 or 407 that cannot be
    // answered, for want of a user name or a usable scheme, leaves the loop as an ordinary answer.
    for (;;) {
      SendRequest(ex, request.Get());
      ReadHead(ex, request.Get());
      const int status = ex.response.status;
      if ((status != 401 && status != 407) || r.user_name.empty() || credentials_given) break;
      DWORD supported = 0, first = 0, target = 0;
      if (!WinHttpQueryAuthSchemes(request.Get(), &supported, &first, &target)) break;
      const DWORD scheme = ChooseScheme(supported);
      if (scheme == 0) break;
      // target says who asked, the server (401) or a proxy (407), so the credentials go to the
      // right one.
      if (!WinHttpSetCredentials(request.Get(), target, scheme, Wide(r.user_name).c_str(), Wide(r.password).c_str(),
                                 nullptr))
        ex.Fail(ErrorText(GetLastError()), false);
      credentials_given = true;
      if (scheme == WINHTTP_AUTH_SCHEME_BASIC) ReportBasicCredentialsSent(r.url);
      ReadBody(ex, request.Get());  // the challenge's own body, so the connection stays usable
    }
    ReadBody(ex, request.Get());
  }

  void Connect(Exchange& ex, const std::wstring& host, INTERNET_PORT port) {
    // The scheme need not match, because TLS is chosen by a flag on the request handle.
    if (connection_ && host == host_ && port == port_) return;
    // This opens no socket yet; an unreachable server shows up when the request is sent.
    connection_.Reset(WinHttpConnect(session_.Get(), host.c_str(), port, 0));
    if (!connection_) ex.Fail(ErrorText(GetLastError()), false);
    // Noted after success only. After a failure connection_ is empty, so the old host and port
    // cannot match on the next call.
    host_ = host;
    port_ = port;
  }

  // Has to run before the request is sent, since these settings govern connecting and sending too.
  static void Configure(Exchange& ex, HINTERNET request) {
    const HttpLimits& l = ex.options.limits;
    const int connect = l.connect_ms > 0 ? static_cast<int>(Ms(l.connect_ms)) : kDefaultConnectMs;
    // 0 is no limit for WinHTTP as for us.
    if (!WinHttpSetTimeouts(request, 0, connect, static_cast<int>(Ms(l.send_ms)), static_cast<int>(Ms(l.receive_ms))))
      ex.Fail(ErrorText(GetLastError()), false);
    // No limit is written as INFINITE for this option, while WinHttpSetTimeouts above takes 0 for
    // it.
    DWORD head_wait = l.receive_ms > 0 ? Ms(l.receive_ms) : INFINITE;
    WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &head_wait, sizeof head_wait);
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    // If the policy option is refused, redirects are turned off through the feature flags instead.
    // Either way a 302 reaches the caller as the answer.
    if (!WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never)) {
      DWORD off = WINHTTP_DISABLE_REDIRECTS;
      WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &off, sizeof off);
    }
    // The Windows logon is never offered on its own: only the credentials given.
    DWORD logon = WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH;
    WinHttpSetOption(request, WINHTTP_OPTION_AUTOLOGON_POLICY, &logon, sizeof logon);
    // Certificate and host name checks stay as WinHTTP has them: on.
  }

  static void SendRequest(Exchange& ex, HINTERNET request) {
    const std::string_view body = ex.request.body;
    const auto total = static_cast<int64_t>(body.size());
    // A body up to one chunk goes with the head in one call, so the system
    // may write both at once (head and body written apart can wait for the
    // peer's delayed acknowledgement on every call); a larger one follows in
    // chunks, with progress after each.
    const bool with_head = body.size() <= kChunkBytes;
    // The whole body's size is passed even when no body goes along, because Content-Length is made
    // from it; the chunks below must add up to it. A time-out here can stem from connecting as
    // well as sending, so no phase is named.
    if (!WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                            with_head ? const_cast<char*>(body.data()) : WINHTTP_NO_REQUEST_DATA,
                            with_head ? static_cast<DWORD>(body.size()) : 0, static_cast<DWORD>(body.size()), 0))
      ex.FailCall(GetLastError(), {});
    // Asked for after sending, so that the trace shows the headers WinHTTP added itself. A second
    // round overwrites the first one's head.
    ex.request_head = QueryRawHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF | WINHTTP_QUERY_FLAG_REQUEST_HEADERS);
    int64_t sent = with_head ? total : 0;
    if (with_head && total > 0 && ex.options.on_send) ex.options.on_send(total, total);
    while (sent < total) {
      // A body of 1200000 bytes goes out as 524288, 524288 and 151424.
      const DWORD chunk = static_cast<DWORD>(std::min<int64_t>(total - sent, kChunkBytes));
      DWORD written = 0;
      if (!WinHttpWriteData(request, body.data() + sent, chunk, &written))
        ex.FailCall(GetLastError(),
                    "send timeout: the request did not go out within " + LimitText(ex.options.limits.send_ms));
      // Advances by what was taken, not by chunk, so a partial write goes on where it stopped.
      sent += written;
      if (written > 0 && ex.options.on_send) ex.options.on_send(sent, total);
    }
    if (!WinHttpReceiveResponse(request, nullptr))
      ex.FailCall(GetLastError(), "receive timeout: no answer within " + LimitText(ex.options.limits.receive_ms));
  }

  static void ReadHead(Exchange& ex, HINTERNET request) {
    // Clears what the challenge round left, so its headers and body do not mix with the final
    // answer.
    ex.response = HttpResponse{};
    ex.announced = -1;
    // Set before the length check below, so an answer refused for its size still appears in the
    // trace.
    ex.answer_started = true;
    ex.answer_head = QueryRawHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF);
    std::string_view head = ex.answer_head;
    bool status_line = true;
    while (!head.empty()) {
      const size_t end = head.find('\n');
      const std::string_view line = TrimHeaderBlanks(head.substr(0, end));
      // A last line without a line end leaves nothing over, which ends the loop.
      head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
      if (status_line) {
        status_line = false;
        const size_t sp = line.find(' ');
        // In "HTTP/1.1 200 OK" the spaces are at 8 and 12, so the reason starts at 13. A missing
        // first space is passed on as npos, because npos + 1 wraps to 0 and would search from the
        // start again.
        const size_t sp2 = sp == line.npos ? sp : line.find(' ', sp + 1);
        if (sp2 != line.npos) ex.response.reason = std::string(TrimHeaderBlanks(line.substr(sp2 + 1)));
        continue;
      }
      // Splits at the first colon, so a value such as a URL keeps its own; lines without one, like
      // the blank line at the end, are skipped.
      const size_t colon = line.find(':');
      if (colon == line.npos) continue;
      ex.response.headers.push_back(
          {std::string(TrimHeaderBlanks(line.substr(0, colon))), std::string(TrimHeaderBlanks(line.substr(colon + 1)))});
    }
    DWORD status = 0, size = sizeof status;
    WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                        &status, &size, WINHTTP_NO_HEADER_INDEX);
    ex.response.status = static_cast<int>(status);
    for (const HttpHeader& h : ex.response.headers) {
      if (!EqualsIgnoreCase(h.name, "Content-Length")) continue;
      // Stays -1 if the value is no number or too big for 64 bits; the answer then counts as
      // unannounced and ReadBody's own check applies the limit.
      int64_t length = -1;
      std::from_chars(h.value.data(), h.value.data() + h.value.size(), length);
      const int64_t limit = ex.options.limits.max_answer_bytes;
      if (length > limit)
        ex.Fail("the answer announces " + std::to_string(length) + " bytes, more than the limit of " +
                    std::to_string(limit),
                false);
      if (length >= 0) {
        ex.announced = length;
        // Reserving follows the limit check, so an announced length above the limit allocates
        // nothing.
        ReserveAnnouncedBody(ex.response.body, length);
      }
    }
  }

  static void ReadBody(Exchange& ex, HINTERNET request) {
    std::string& body = ex.response.body;
    const int64_t limit = ex.options.limits.max_answer_bytes;
    const std::string stalled =
        "receive timeout: the answer stopped arriving for " + LimitText(ex.options.limits.receive_ms);
    for (;;) {
      DWORD available = 0;
      // Waits until data arrives or the answer ends; 0 bytes available means the end.
      if (!WinHttpQueryDataAvailable(request, &available)) ReadFailed(ex, GetLastError(), stalled);
      if (available == 0) break;
      available = std::min(available, kChunkBytes);
      // The buffer reserved from Content-Length never moves: the body hook's
      // reader may be reading it.
      if (ex.announced >= 0 && static_cast<int64_t>(body.size()) + available > ex.announced)
        ex.Fail("the answer goes on past its Content-Length of " + std::to_string(ex.announced) + " bytes", false);
      // Checked before the buffer grows; for an answer without Content-Length this is what holds
      // the limit.
      if (static_cast<int64_t>(body.size()) + available > limit)
        ex.Fail("the answer is larger than the limit of " + std::to_string(limit) + " bytes", false);
      const size_t at = body.size();
      // Grows the body, reads into the new tail and then cuts it to what arrived. After a failed
      // read the tail is dropped, so the error text and the trace count real bytes only.
      body.resize(at + available);
      DWORD got = 0;
      if (!WinHttpReadData(request, body.data() + at, available, &got)) {
        body.resize(at);
        ReadFailed(ex, GetLastError(), stalled);
      }
      body.resize(at + got);
      if (got == 0) break;
      // The handler gets 0 as the total when no length was announced.
      if (ex.options.on_receive)
        ex.options.on_receive(static_cast<int64_t>(body.size()), ex.announced > 0 ? ex.announced : 0);
      // The reader may wait for its own work here: the receive limit runs
      // within each read, so that wait is no stall of the server's.
      if (ex.announced >= 0 && ex.options.body_reader)
        ex.options.body_reader->Received(ex.response.status, body, ex.announced);
    }
    // If 1000 bytes were announced and 600 came, this is an error; without an announced length the
    // end of the data is simply the end of the answer.
    if (ex.announced >= 0 && static_cast<int64_t>(body.size()) < ex.announced) ShortAnswer(ex);
  }

  [[noreturn]] static void ShortAnswer(Exchange& ex) {
    ex.Fail("the answer ended after " + std::to_string(ex.response.body.size()) + " of its " +
                std::to_string(ex.announced) + " bytes",
            false);
  }

  [[noreturn]] static void ReadFailed(Exchange& ex, DWORD err, const std::string& stalled) {
    // A server that closes before the announced length shows as a reset.
    if (err == ERROR_WINHTTP_CONNECTION_ERROR && ex.announced >= 0) ShortAnswer(ex);
    // The stall text is used for time-outs only; other codes get their own words from ErrorText.
    ex.FailCall(err, stalled);
  }

  static void Trace(const HttpTrace& trace, const Exchange& ex) {
    // Written even if nothing was sent, with an empty head in that case. The URL goes into the
    // title, while WriteTraceEntry masks the head and body.
    WriteTraceEntry(trace, "--> " + ex.request.method + " " + ex.request.url, ex.request_head, ex.request.body);
    if (ex.answer_started)
      WriteTraceEntry(trace, "<-- " + std::to_string(ex.response.status), ex.answer_head, ex.response.body);
    if (!ex.failure.empty()) WriteTraceEntry(trace, "--x " + ex.failure, {}, {});
  }

  // Declared before connection_, so it is destroyed after it: the connection is closed while its
  // session is still open.
  Handle session_;
  Handle connection_;
  std::wstring host_;
  INTERNET_PORT port_ = 0;
};

}  // namespace

// Each transport opens its own session, so kept connections are not shared between transports.
std::unique_ptr<HttpTransport> NewHttpTransport() { return std::make_unique<WinHttpTransport>(); }

}  // namespace hr
