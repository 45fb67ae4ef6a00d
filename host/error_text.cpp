/*
 * Turns a kept call failure and the run's options into one English message, without throwing or
 * printing it itself. ReachError, QueryError and LoginError each choose by the failure's kind and
 * leave the kinds they don't treat specially to CallText, which words HTTP statuses through
 * HttpStatusText. Their results may still hold line breaks or URL credentials, so main passes the
 * message through ErrorLineText last, just before it prints.
 */
#include "host/error_text.h"

#include "platform/http/http.h"

namespace hr::host {
namespace {

std::string Text(const String& text) { return ToUtf8(text); }

// "HTTP error 404: Not Found" as "HTTP 404 Not Found", with what to check.
std::string HttpStatusText(const TCallFailure& f, const Options& o) {
  std::string text = Text(f.text);
  constexpr std::string_view kPrefix = "HTTP error ";
  if (text.starts_with(kPrefix)) {
    text = "HTTP " + text.substr(kPrefix.size());
    // Only the first ": " goes, the one after the status code; later colons belong to the reason
    // and stay. Text without the prefix is left as it came.
    if (size_t colon = text.find(": "); colon != std::string::npos) text.replace(colon, 2, " ");
  }
  switch (f.http_status) {
    case 401: return text + (o.http_user ? ": the HTTP user or password was refused" : ": the service wants --http-user");
    case 403: return text + ": the service refuses access to this address";
    case 404: return text + ": check the service path";
    default: return text;
  }
}

// How a call failed, whatever the call was.
std::string CallText(const TCallFailure& f, const Options& o) {
  switch (f.kind) {
    case TCallFailure::kTimedOut:
      // The figure is in seconds, as the user gave it; Prepare hands the client the same value
      // times 1000.
      return "timed out after " + std::to_string(o.timeout_seconds) + " s (" + Text(f.text) + ")";
    case TCallFailure::kHttpStatus: return HttpStatusText(f, o);
    case TCallFailure::kFault: return "the service answered with a fault: " + Text(f.text);
    default: return Text(f.text);
  }
}

std::string HintText(TCallFailure::Hint hint, const Options& o) {
  switch (hint) {
    case TCallFailure::kLooksCiphered: return "the answers look ciphered: give --cipher-answers";
    case TCallFailure::kLooksBase64:
      return o.cipher_answers ? "the answers look base64, not ciphered: leave out --cipher-answers"
                              : "the answers look base64, which the answer flags did not expect";
    case TCallFailure::kLooksCompressed: return "the answers look compressed: give --zip-answers";
    case TCallFailure::kLooksUnwrapped: return "the answers are not wrapped, which the answer flags did not expect";
    case TCallFailure::kKeysDoNotDecipher:
      return "HR_CIPHER_KEYS does not decipher the service's answers: set the service's keys";
    case TCallFailure::kNoHint: break;
  }
  // Empty means no advice: QueryError tests for it and then falls back to the failure's own text.
  return {};
}

}  // namespace

std::string ReachError(const TCallFailure& f, const Options& o) {
  std::string cause = f.kind == TCallFailure::kNone ? "no answer" : CallText(f, o);
  // The URL goes in as given, including any user information, which ErrorLineText masks later.
  return "cannot reach " + o.url + ": " + cause;
}

std::string QueryError(const TCallFailure& f, const Options& o) {
  switch (f.kind) {
    case TCallFailure::kRefused: return "the service refused the statement: " + Text(f.text);
    case TCallFailure::kNotLoggedIn:
      // Without a user, Prepare never calls ClientLogin, so running again would not help.
      if (!o.user) return "not logged in: give --user";
      return "the service says the session is not logged in (" + Text(f.text) + "); run again";
    case TCallFailure::kBadAnswer: {
      // Without a login the service's answer is its not-logged-in packet, in
      // whatever mode the default flags could not read.
      if (!o.user) return "not logged in: give --user";
      const std::string hint = HintText(f.hint, o);
      if (hint.empty()) return "the answer cannot be read: " + Text(f.text);
      return hint + " (" + Text(f.text) + ")";
    }
    case TCallFailure::kThreadTimeOut: return "the threaded query did not finish (" + Text(f.text) + ")";
    case TCallFailure::kTransport:
    case TCallFailure::kTimedOut:
    case TCallFailure::kNoAddress: return ReachError(f, o);
    // RunQuery gets here when the dataset is not open although the client kept no failure.
    case TCallFailure::kNone: return "the query gave no data";
    // An HTTP status or a fault lands here, as in "the query failed: the service answered with a
    // fault: ...".
    default: return "the query failed: " + CallText(f, o);
  }
}

std::string LoginError(const TCallFailure& f, const Options& o) {
  if (f.kind == TCallFailure::kTransport || f.kind == TCallFailure::kTimedOut) return ReachError(f, o);
  return "login failed: " + CallText(f, o);
}

std::string ErrorLineText(std::string_view message) {
  std::string line = MaskUrlCredentials(message);
  // This must come before the escaping, which is meant for the other control characters. Each
  // character is replaced singly, so "\r\n" becomes two blanks.
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  return EscapeControlChars(line);
}

}  // namespace hr::host
