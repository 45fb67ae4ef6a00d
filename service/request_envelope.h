// The request envelope the client wraps every statement in:
// base64(session + "%%%%|||" + statement) followed by a seven-character mode
// tag. The framed text is in the ANSI code page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/failure/failure.h"

namespace hr {

// How the client wants the answer.
enum class ModeTag {
  kWrapped,   // "2011XE1": base64, or ciphered when the service ciphers answers
  kPlain,     // "2011XE4": unwrapped
  kThreaded,  // "2011XE5": unwrapped; may run as a server thread
  kZipped,    // "2012XE0": zlib-compressed, carried in base64
};

// A request the service cannot read: answered with a SOAP fault.
class MalformedRequest : public Exception {
 public:
  using Exception::Exception;
};

struct RequestEnvelope {
  int32_t session = 0;
  ModeTag tag = ModeTag::kPlain;
  std::string statement;  // UTF-8
};

// The tag that the last seven characters name, if they name one.
std::optional<ModeTag> ModeTagOf(std::string_view envelope);

// Reads an envelope as it arrives in a SOAP parameter (UTF-8). Raises
// MalformedRequest when the tag is missing or unknown, the framing has no
// separator, or the session is not a 32-bit decimal number.
RequestEnvelope DecodeRequestEnvelope(std::string_view envelope);

}  // namespace hr
