#include "cipher/crack.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <limits>

#include "platform/failure/failure.h"
#include "platform/memory/memory.h"

namespace hr {
namespace {

constexpr char kKeysVariable[] = "HR_CIPHER_KEYS";

struct Keys {
  int32_t k1, k2;
  uint16_t k3;
};

// One decimal number of the setting, blanks around it allowed.
template <typename T>
bool ParseKey(std::string_view text, T& value) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

Keys ReadKeys() {
  const char* raw = std::getenv(kKeysVariable);
  if (!raw || Trim(std::string_view(raw)).empty())
    throw Exception(std::string_view("cipher keys are not configured (HR_CIPHER_KEYS)"));
  std::string_view text(raw);
  size_t c1 = text.find(',');
  size_t c2 = c1 == std::string_view::npos ? c1 : text.find(',', c1 + 1);
  Keys keys{};
  // The value itself stays out of the message: it is a secret.
  if (c2 == std::string_view::npos || !ParseKey(text.substr(0, c1), keys.k1) ||
      !ParseKey(text.substr(c1 + 1, c2 - c1 - 1), keys.k2) || !ParseKey(text.substr(c2 + 1), keys.k3))
    throw Exception(std::string_view(
        "HR_CIPHER_KEYS is malformed: expected three decimal numbers \"K1,K2,K3\" "
        "(K1 and K2 32-bit integers, K3 from 0 to 65535)"));
  return keys;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Both digits of every byte, high nibble first.
constexpr std::array<std::array<char, 2>, 256> MakeHexPairs() {
  std::array<std::array<char, 2>, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = {kHexDigits[b >> 4], kHexDigits[b & 15]};
  return t;
}
constexpr auto kHexPairs = MakeHexPairs();

constexpr int DigitValue(unsigned char c) { return c >= '0' && c <= '9' ? c - '0' : c - 55; }

// HexDigitValue mod 256; enough for the byte formula, which is taken mod 256.
constexpr std::array<uint8_t, 256> MakeDigitBytes() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<uint8_t>(DigitValue(static_cast<unsigned char>(c)));
  return t;
}
constexpr auto kDigitBytes = MakeDigitBytes();

inline uint8_t HexPairByte(const unsigned char* p) {
  return static_cast<uint8_t>((kDigitBytes[p[0]] << 4) + kDigitBytes[p[1]]);
}

// The running key after one position with feedback f, in 16-bit arithmetic.
inline uint16_t Advance(uint16_t key, uint32_t f, uint32_t mul, uint32_t add) {
  return static_cast<uint16_t>((key + f) * mul + add);
}

}  // namespace

TCrackObj::TCrackObj() {
  Keys keys = ReadKeys();
  FKey1 = keys.k1;
  FKey2 = keys.k2;
  Fkey3 = keys.k3;
}

int TCrackObj::HexDigitValue(char c) { return DigitValue(static_cast<unsigned char>(c)); }

AnsiString TCrackObj::BytesToHex(std::string_view bytes) {
  AnsiString out(bytes.size() * 2, '\0');
  char* o = out.data();
  for (unsigned char b : bytes) {
    o[0] = kHexPairs[b][0];
    o[1] = kHexPairs[b][1];
    o += 2;
  }
  return out;
}

AnsiString TCrackObj::HexToBytes(std::string_view hex) {
  AnsiString out(hex.size() / 2, '\0');
  const auto* p = reinterpret_cast<const unsigned char*>(hex.data());
  for (char& b : out) {
    b = static_cast<char>(HexPairByte(p));
    p += 2;
  }
  return out;
}

// The armour is written in the same pass: one output buffer, no intermediate
// byte string.
AnsiString TCrackObj::Encrypt(std::string_view s) const {
  const uint32_t mul = static_cast<uint16_t>(FKey1);
  const uint32_t add = static_cast<uint16_t>(FKey2);
  uint16_t key = Fkey3;
  AnsiString out(s.size() * 2, '\0');
  char* o = out.data();
  for (unsigned char plain : s) {
    const uint8_t x = plain ^ static_cast<uint8_t>(key >> 8);
    const uint8_t stored = x ? x : plain;
    o[0] = kHexPairs[stored][0];
    o[1] = kHexPairs[stored][1];
    o += 2;
    key = Advance(key, x, mul, add);
  }
  return out;
}

namespace {

// The byte of one hexadecimal pair; a UTF-16 pair is read only once its text
// is known to be ASCII, so each character is its own byte.
inline uint8_t PairByte(const unsigned char* p) { return HexPairByte(p); }
inline uint8_t PairByte(const char16_t* p) {
  return static_cast<uint8_t>((kDigitBytes[p[0] & 0x7F] << 4) + kDigitBytes[p[1] & 0x7F]);
}

// Each byte's key depends on the one before, so the loop runs at the speed of
// that chain. It is kept short: (key + f) * mul + add is computed as
// key * mul + (f * mul + add), whose second term comes from the stored byte
// alone and is ready before the key is; only the low 16 bits of the 32-bit
// key count, as in Advance.
template <typename Char>
char* DecryptPairsTo(const Char* p, size_t pairs, uint32_t& key, uint32_t mul, uint32_t add, char* o) {
  for (char* const end = o + pairs; o != end; ++o) {
    const uint8_t c = PairByte(p);
    p += 2;
    const uint32_t fed = c * mul + add;
    const uint8_t x = c ^ static_cast<uint8_t>(key >> 8);
    // A byte equal to its mask was stored unchanged and fed back as 0.
    *o = static_cast<char>(x ? x : c);
    key = key * mul + (x ? fed : add);
  }
  return o;
}

template <typename Char>
AnsiString DecryptPairs(const Char* p, size_t chars, uint16_t key16, uint32_t mul, uint32_t add) {
  AnsiString out;
  ReserveLarge(out, chars / 2);
  out.resize(chars / 2);
  uint32_t key = key16;
  DecryptPairsTo(p, chars / 2, key, mul, add, out.data());
  return out;
}

}  // namespace

AnsiString TCrackObj::Decrypt(std::string_view hex) const {
  return DecryptPairs(reinterpret_cast<const unsigned char*>(hex.data()), hex.size(), Fkey3,
                      static_cast<uint16_t>(FKey1), static_cast<uint16_t>(FKey2));
}

AnsiString TCrackObj::Decrypt(std::u16string_view hex) const {
  // Text beyond ASCII goes through the code page, as any 8-bit text would
  // reach the cipher; hexadecimal armour is ASCII and is read where it lies.
  if (!IsAsciiText(hex)) return Decrypt(ToAnsi(hex));
  return DecryptPairs(hex.data(), hex.size(), Fkey3, static_cast<uint16_t>(FKey1), static_cast<uint16_t>(FKey2));
}

void TCrackObj::DecryptInPlace(AnsiString& hex) const {
  uint32_t key = Fkey3;
  char* const bytes = hex.data();
  DecryptPairsTo(reinterpret_cast<const unsigned char*>(bytes), hex.size() / 2, key, static_cast<uint16_t>(FKey1),
                 static_cast<uint16_t>(FKey2), bytes);
  hex.resize(hex.size() / 2);
}

TCrackDecipher::TCrackDecipher(const TCrackObj& keys)
    : key_(keys.LockKey()), mul_(static_cast<uint16_t>(keys.BegKey())), add_(static_cast<uint16_t>(keys.EndKey())) {}

void TCrackDecipher::Append(std::string_view hex, AnsiString& out) {
  if (hex.empty()) return;
  const auto* p = reinterpret_cast<const unsigned char*>(hex.data());
  size_t n = hex.size();
  if (pending_) {
    const unsigned char pair[2] = {static_cast<unsigned char>(*pending_), p[0]};
    char byte;
    DecryptPairsTo(pair, 1, key_, mul_, add_, &byte);
    out += byte;
    pending_.reset();
    ++p;
    --n;
  }
  const size_t at = out.size();
  out.resize(at + n / 2);
  DecryptPairsTo(p, n / 2, key_, mul_, add_, out.data() + at);
  if (n % 2) pending_ = static_cast<char>(p[n - 1]);
}

AnsiString CrackEncryptStr(std::string_view s) { return TCrackObj().Encrypt(s); }

AnsiString CrackDecryptStr(std::string_view hex) { return TCrackObj().Decrypt(hex); }

}  // namespace hr
