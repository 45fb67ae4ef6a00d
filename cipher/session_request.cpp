/*
 * Builds one request text in a single buffer, then encodes it whole, turning any exception into an
 * empty result.
 */
#include "cipher/session_request.h"

#include "platform/base64/base64.h"

namespace hr {

namespace {
constexpr std::string_view kSessionSeparator = "%%%%|||";
}

AnsiString PackSessionRequest(std::string_view session, std::string_view statement) {
  try {
    AnsiString joined;
    joined.reserve(session.size() + kSessionSeparator.size() + statement.size());
    joined.append(session).append(kSessionSeparator).append(statement);
    return Base64Encode(joined);
  } catch (...) {
    // Empty can only mean failure: even two empty arguments leave the seven-character separator,
    // which encodes to twelve characters.
    return AnsiString();
  }
}

}  // namespace hr
