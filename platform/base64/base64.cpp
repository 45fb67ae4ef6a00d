#include "platform/base64/base64.h"

#include <array>
#include <cstdint>

namespace hr {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLineBytes = 57;  // input bytes of one 76-character line

// Decoding classes: 0..63 a digit, kPad for "=", kSkip for everything else.
// Digits have neither of the two high bits set, so one OR over a group tells
// whether it is four plain digits.
constexpr uint8_t kPad = 0x40;
constexpr uint8_t kSkip = 0x80;

constexpr std::array<uint8_t, 256> MakeDecodeTable() {
  std::array<uint8_t, 256> t{};
  for (auto& v : t) v = kSkip;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<uint8_t>(i);
  t['='] = kPad;
  return t;
}
constexpr std::array<uint8_t, 256> kDecode = MakeDecodeTable();

inline char* EncodeGroup(const unsigned char* in, char* out) {
  uint32_t v = (uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | in[2];
  out[0] = kAlphabet[v >> 18];
  out[1] = kAlphabet[(v >> 12) & 63];
  out[2] = kAlphabet[(v >> 6) & 63];
  out[3] = kAlphabet[v & 63];
  return out + 4;
}

// The last one or two bytes of the input, padded with "=".
char* EncodeTail(const unsigned char* in, size_t n, char* out) {
  uint32_t v = uint32_t{in[0]} << 16;
  if (n == 2) v |= uint32_t{in[1]} << 8;
  out[0] = kAlphabet[v >> 18];
  out[1] = kAlphabet[(v >> 12) & 63];
  out[2] = n == 2 ? kAlphabet[(v >> 6) & 63] : '=';
  out[3] = '=';
  return out + 4;
}

inline uint8_t* DecodeGroup(const uint8_t q[4], uint8_t* out) {
  uint32_t v = (uint32_t{q[0] & 63u} << 18) | (uint32_t{q[1] & 63u} << 12) |
               (uint32_t{q[2] & 63u} << 6) | (q[3] & 63u);
  size_t n = q[3] != kPad ? 3 : q[2] != kPad ? 2 : 1;
  out[0] = static_cast<uint8_t>(v >> 16);
  if (n > 1) out[1] = static_cast<uint8_t>(v >> 8);
  if (n > 2) out[2] = static_cast<uint8_t>(v);
  return out + n;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t lines = bytes.size() / kLineBytes;
  const size_t rest = bytes.size() % kLineBytes;
  std::string out(lines * 78 + (rest + 2) / 3 * 4, '\0');
  char* o = out.data();
  for (size_t l = 0; l < lines; ++l) {
    for (size_t g = 0; g < kLineBytes / 3; ++g, in += 3) o = EncodeGroup(in, o);
    *o++ = '\r';
    *o++ = '\n';
  }
  for (size_t g = 0; g < rest / 3; ++g, in += 3) o = EncodeGroup(in, o);
  if (rest % 3) EncodeTail(in, rest % 3, o);
  return out;
}

namespace {

// The class of one character; every non-ASCII character is outside the
// alphabet, a UTF-16 one as much as a byte.
inline uint8_t ClassOf(unsigned char c) { return kDecode[c]; }
inline uint8_t ClassOf(char16_t c) { return c < 0x80 ? kDecode[c] : kSkip; }

template <typename Char>
void DecodeAppend(const Char* s, size_t n, std::string& out) {
  const size_t start = out.size();
  // Every four characters give at most three bytes, plus two for a short last group.
  out.resize(start + n / 4 * 3 + 2);
  auto* o = reinterpret_cast<uint8_t*>(out.data()) + start;

  uint8_t q[4];
  size_t nq = 0;
  size_t i = 0;
  while (i < n) {
    if (nq == 0) {
      // Whole groups of plain digits, the bulk of any line.
      while (i + 4 <= n) {
        uint8_t a = ClassOf(s[i]), b = ClassOf(s[i + 1]), c = ClassOf(s[i + 2]), d = ClassOf(s[i + 3]);
        if ((a | b | c | d) & (kPad | kSkip)) break;
        uint32_t v = (uint32_t{a} << 18) | (uint32_t{b} << 12) | (uint32_t{c} << 6) | d;
        o[0] = static_cast<uint8_t>(v >> 16);
        o[1] = static_cast<uint8_t>(v >> 8);
        o[2] = static_cast<uint8_t>(v);
        o += 3;
        i += 4;
      }
      if (i >= n) break;
    }
    uint8_t t = ClassOf(s[i++]);
    if (t & kSkip) continue;
    q[nq++] = t;
    if (nq == 4) {
      o = DecodeGroup(q, o);
      nq = 0;
    }
  }
  if (nq >= 2) {
    for (size_t k = nq; k < 4; ++k) q[k] = kPad;
    o = DecodeGroup(q, o);
  }
  out.resize(static_cast<size_t>(reinterpret_cast<char*>(o) - out.data()));
}

}  // namespace

void Base64DecodeAppend(std::string_view text, std::string& out) {
  DecodeAppend(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out);
}

void Base64DecodeAppend(std::u16string_view text, std::string& out) {
  DecodeAppend(text.data(), text.size(), out);
}

std::string Base64Decode(std::string_view text) {
  std::string out;
  Base64DecodeAppend(text, out);
  return out;
}

}  // namespace hr
