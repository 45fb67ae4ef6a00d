/*
 * Sorts a failed call into a kind of failure and, for an answer that would not load, works out how
 * the answer seems to be wrapped. FailureOf goes by the exception's dynamic type. AnswerHint
 * classifies the start of the answer with ShapeOf, derives the wrapping the client's flags call
 * for, and reports only a mismatch, or cipher text that the configured keys do not turn into a
 * packet.
 */
#include "client/call_failure.h"

#include <algorithm>
#include <string>

#include "cipher/crack.h"
#include "platform/base64/base64.h"
#include "platform/http/http.h"
#include "platform/soap/soap_errors.h"

namespace hr {

// An exception that matches none of the tested types becomes kCall, and http_status is filled in
// only for an HTTP status error.
TCallFailure FailureOf(const std::exception& e) {
  TCallFailure failure;
  failure.text = MessageOf(e);
  if (const auto* transport = dynamic_cast<const ETransportError*>(&e)) {
    failure.kind = transport->TimedOut() ? TCallFailure::kTimedOut : TCallFailure::kTransport;
  } else if (dynamic_cast<const ESOAPFault*>(&e)) {
    failure.kind = TCallFailure::kFault;
  } else if (const auto* http = dynamic_cast<const ESOAPHTTPError*>(&e)) {
    failure.kind = TCallFailure::kHttpStatus;
    failure.http_status = http->StatusCode();
  } else {
    failure.kind = TCallFailure::kCall;
  }
  return failure;
}

namespace {

enum class Shape { kUnknown, kPacket, kCiphered, kBase64Packet, kBase64Compressed };

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view SkipBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

bool StartsAsPacket(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return SkipBlanks(bytes).starts_with('<');
}

// A zlib stream's two header bytes: deflate, and a check value that makes
// them a multiple of 31.
bool StartsAsZlib(std::string_view bytes) {
  if (bytes.size() < 2) return false;
  const auto cmf = static_cast<unsigned char>(bytes[0]);
  const auto flg = static_cast<unsigned char>(bytes[1]);
  // For example 0x78 0x9C passes: the low four bits of 0x78 are 8, and 120 * 256 + 156 = 30876 =
  // 31 * 996.
  return (cmf & 0x0F) == 8 && (cmf * 256 + flg) % 31 == 0;
}

Shape ShapeOf(std::string_view head) {
  head = SkipBlanks(head);
  if (head.empty()) return Shape::kUnknown;
  if (StartsAsPacket(head)) return Shape::kPacket;
  const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || IsBlank(c); };
  // Hex must be tried before base64, because its digits all belong to the base64 alphabet too.
  // Only upper-case letters count as hex, so "ab12" goes on to the base64 test.
  if (std::all_of(head.begin(), head.end(), hex)) return Shape::kCiphered;
  const auto base64 = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=' || IsBlank(c);
  };
  if (!std::all_of(head.begin(), head.end(), base64)) return Shape::kUnknown;
  const std::string bytes = Base64Decode(head);
  if (StartsAsZlib(bytes)) return Shape::kBase64Compressed;
  if (StartsAsPacket(bytes)) return Shape::kBase64Packet;
  return Shape::kUnknown;
}

// Whether the configured keys turn the start of cipher text into a packet.
bool KeysDecipher(std::string_view head) {
  try {
    std::string hex;
    for (char c : head)
      if (!IsBlank(c)) hex += c;
    // Blanks were dropped before the cut, so the 64 characters taken here hold nothing but cipher
    // text.
    return StartsAsPacket(TCrackObj().Decrypt(std::string_view(hex).substr(0, 64)));
  } catch (const std::exception&) {
    return true;  // no keys: the loader's own message says so
  }
}

}  // namespace

TCallFailure::Hint AnswerHint(const THRWebServiceClient& client, std::string_view answer) {
  constexpr size_t kHead = 256;
  // Leading blanks go before the cut, so they do not use up the 256 characters.
  const std::string_view head = SkipBlanks(answer).substr(0, kHead);
  const Shape shape = ShapeOf(head);
  // The flags are ranked: ZipAnswers overrides PlainAnswers, which overrides AnswerBase64, and
  // cipher text is expected when none is set.
  const Shape expected = client.ZipAnswers       ? Shape::kBase64Compressed
                         : client.PlainAnswers   ? Shape::kPacket
                         : client.AnswerBase64   ? Shape::kBase64Packet
                                                 : Shape::kCiphered;
  if (shape == Shape::kUnknown) return TCallFailure::kNoHint;
  if (shape == expected)
    return shape == Shape::kCiphered && !KeysDecipher(head) ? TCallFailure::kKeysDoNotDecipher
                                                            : TCallFailure::kNoHint;
  switch (shape) {
    case Shape::kPacket: return TCallFailure::kLooksUnwrapped;
    case Shape::kCiphered: return TCallFailure::kLooksCiphered;
    case Shape::kBase64Packet: return TCallFailure::kLooksBase64;
    case Shape::kBase64Compressed: return TCallFailure::kLooksCompressed;
    case Shape::kUnknown: break;
  }
  return TCallFailure::kNoHint;
}

}  // namespace hr
