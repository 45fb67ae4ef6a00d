/*
 * Takes a client's request envelope apart into mode tag, session number and UTF-8 statement. The
 * tag is read first, from the undecoded end; the rest is base64-decoded and split at the first
 * separator. Each step that cannot go on raises MalformedRequest, so a returned envelope is
 * complete.
 */
#include "service/request_envelope.h"

#include <charconv>

#include "platform/base64/base64.h"
#include "platform/text/text.h"

namespace hr {
namespace {

constexpr size_t kTagLength = 7;
constexpr std::string_view kSeparator = "%%%%|||";

}  // namespace

std::optional<ModeTag> ModeTagOf(std::string_view envelope) {
  if (envelope.size() < kTagLength) return std::nullopt;
  const std::string_view tag = envelope.substr(envelope.size() - kTagLength);
  if (tag == "2011XE1") return ModeTag::kWrapped;
  if (tag == "2011XE4") return ModeTag::kPlain;
  if (tag == "2011XE5") return ModeTag::kThreaded;
  if (tag == "2012XE0") return ModeTag::kZipped;
  return std::nullopt;
}

RequestEnvelope DecodeRequestEnvelope(std::string_view envelope) {
  const std::optional<ModeTag> tag = ModeTagOf(envelope);
  if (!tag) throw MalformedRequest("the request envelope does not end with a known mode tag");
  // The base64 part is ASCII; anything else in it is skipped by the decoder
  // just as it would be after a conversion to the ANSI code page.
  const std::string framed = Base64Decode(envelope.substr(0, envelope.size() - kTagLength));
  // The first separator counts, so later ones stay in the statement. In "1001%%%%|||select 1" it
  // is found at 4 and the statement begins at 11.
  const size_t separator = framed.find(kSeparator);
  if (separator == std::string::npos) {
    throw MalformedRequest("the request envelope does not hold a session and a statement");
  }
  const std::string_view session = Trim(std::string_view(framed).substr(0, separator));
  RequestEnvelope result;
  result.tag = *tag;
  const auto [end, error] =
      std::from_chars(session.data(), session.data() + session.size(), result.session);
  // The number must fill the whole text: "12a" stops at the "a", and "99999999999" is out of range
  // for 32 bits.
  if (session.empty() || error != std::errc() || end != session.data() + session.size()) {
    throw MalformedRequest("the request envelope does not begin with a session number");
  }
  result.statement = ToUtf8(FromAnsi(std::string_view(framed).substr(separator + kSeparator.size())));
  return result;
}

}  // namespace hr
