// Wrapping a data packet the way the request's mode tag asks.
#pragma once

#include <string>

#include "service/request_envelope.h"
#include "service/service_options.h"

namespace hr {

// "2011XE4"/"2011XE5": the packet itself. "2011XE1": base64 of it, or with
// AnswerMode::kCipher its cipher text (hexadecimal, keys from HR_CIPHER_KEYS).
// "2012XE0": the zlib stream (with header) of the packet, in base64. The
// packet is ASCII, so its bytes are the same in every ANSI code page. Raises
// hr::Exception when the cipher has no keys.
std::string WrapAnswer(std::string packet, ModeTag tag, AnswerMode mode);

// The zlib stream of bytes; exposed for the tests that inflate it back.
std::string ZlibCompress(std::string_view bytes);

}  // namespace hr
