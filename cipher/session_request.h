// The framing of every statement sent to the server: session text and
// statement joined by "%%%%|||", in base64.
#pragma once

#include <string_view>

#include "platform/text/text.h"

namespace hr {

// Base64 of session + "%%%%|||" + statement, in 76-character lines. Any failure
// inside gives an empty text; the caller sends its envelope all the same.
AnsiString PackSessionRequest(std::string_view session, std::string_view statement);

}  // namespace hr
