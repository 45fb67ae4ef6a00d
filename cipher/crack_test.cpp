#include "cipher/crack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include "cipher/session_request.h"
#include "platform/base64/base64.h"
#include "platform/failure/failure.h"

namespace hr {

// Sets HR_CIPHER_KEYS for one test (test values only) and restores it after.
class CipherKeys {
 public:
  explicit CipherKeys(const char* value) {
    if (const char* old = std::getenv("HR_CIPHER_KEYS")) saved_ = old;
    Set(value);
  }
  ~CipherKeys() { Set(saved_ ? saved_->c_str() : nullptr); }
  static void Set(const char* value) {
    if (value)
      setenv("HR_CIPHER_KEYS", value, 1);
    else
      unsetenv("HR_CIPHER_KEYS");
  }

 private:
  std::optional<std::string> saved_;
};

// The private armour helpers, reached through friendship.
class CrackArmourTest : public ::testing::Test {
 protected:
  static int Digit(char c) { return TCrackObj::HexDigitValue(c); }
  static AnsiString ToHex(std::string_view b) { return TCrackObj::BytesToHex(b); }
  static AnsiString FromHex(std::string_view h) { return TCrackObj::HexToBytes(h); }
};

namespace {

// The schedule written out plainly, as the server's side of the protocol
// describes it: mask = high byte of the running key, key = ((key + f) * M + A)
// mod 65536 with M and A the low 16 bits of the first two keys.
struct Reference {
  int64_t k1, k2, k3;
  uint32_t Next(uint32_t key, uint32_t f) const {
    return static_cast<uint32_t>(((key + f) * static_cast<uint64_t>(k1 & 0xFFFF) + (k2 & 0xFFFF)) % 65536);
  }
  std::string EncryptBytes(const std::string& s) const {
    std::string stored;
    uint32_t key = static_cast<uint32_t>(k3);
    for (unsigned char p : s) {
      unsigned x = p ^ (key / 256);
      stored += static_cast<char>(x == 0 ? p : x);
      key = Next(key, x);
    }
    return stored;
  }
  // Takes bytes, not text: the armour is checked on its own below.
  std::string DecryptBytes(const std::string& bytes) const {
    std::string plain;
    uint32_t key = static_cast<uint32_t>(k3);
    for (unsigned char c : bytes) {
      unsigned mask = key / 256;
      plain += static_cast<char>(c == mask ? c : c ^ mask);
      key = Next(key, c == mask ? 0 : c);
    }
    return plain;
  }
};

std::string Hex(const std::string& bytes) {
  std::string hex;
  for (unsigned char b : bytes) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", b);
    hex += pair;
  }
  return hex;
}

struct KeySet {
  const char* setting;
  Reference ref;
};

// Key sets that exercise the 16-bit truncation of K1 and K2 and both ends of K3.
const KeySet kKeySets[] = {
    {"40503,12345,23456", {40503, 12345, 23456}},
    {"-1,70000,65535", {-1, 70000, 65535}},
    {"131071,-3,0", {131071, -3, 0}},
    {" 2 , 1 , 4660 ", {2, 1, 4660}},
};

std::string RandomBytes(std::mt19937& rng, size_t n, bool allow_zero) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(allow_zero ? rng() % 256 : 1 + rng() % 255);
  return s;
}

TEST(Crack, FollowsTheKeySchedule) {
  std::mt19937 rng(11);
  for (const KeySet& ks : kKeySets) {
    CipherKeys keys(ks.setting);
    SCOPED_TRACE(ks.setting);
    TCrackObj crack;
    EXPECT_EQ(crack.BegKey(), ks.ref.k1);
    EXPECT_EQ(crack.EndKey(), ks.ref.k2);
    EXPECT_EQ(crack.LockKey(), ks.ref.k3);
    for (size_t n : {0, 1, 2, 57, 300}) {
      std::string any = RandomBytes(rng, n, true);
      EXPECT_EQ(crack.Encrypt(any), Hex(ks.ref.EncryptBytes(any)));
      std::string cipher = RandomBytes(rng, n, true);
      EXPECT_EQ(crack.Decrypt(Hex(cipher)), ks.ref.DecryptBytes(cipher));
      // Without zero bytes the round trip is whole.
      std::string text = RandomBytes(rng, n, false);
      EXPECT_EQ(crack.Decrypt(crack.Encrypt(text)), text);
      EXPECT_EQ(CrackDecryptStr(CrackEncryptStr(text)), text);
    }
  }
}

TEST(Crack, DeciphersATextInPiecesAsWhole) {
  std::mt19937 rng(3);
  CipherKeys keys(kKeySets[0].setting);
  const TCrackObj crack;
  for (const size_t n : {0, 1, 2, 3, 9, 64, 301}) {
    std::string hex = Hex(RandomBytes(rng, n / 2, true)) + std::string(n % 2, '7');
    if (n == 9) hex[4] = 'z';  // no digit: read by the digit rule all the same
    const std::string whole = crack.Decrypt(hex);
    for (size_t piece = 1; piece <= 5; ++piece) {
      TCrackDecipher decipher(crack);
      std::string out;
      for (size_t at = 0; at < hex.size(); at += piece) decipher.Append(std::string_view(hex).substr(at, piece), out);
      EXPECT_EQ(out, whole) << hex << " in pieces of " << piece;
    }
    std::string in_place = hex;
    crack.DecryptInPlace(in_place);
    EXPECT_EQ(in_place, whole) << hex << " in place";
  }
}

// Worked by hand with M = 2, A = 1, LockKey 0x1234: "A" ^ 0x12 = 0x53, the key
// becomes (0x1234 + 0x53) * 2 + 1 = 0x250F, "B" ^ 0x25 = 0x67.
TEST(Crack, HandWorkedVector) {
  CipherKeys keys("2,1,4660");
  EXPECT_EQ(CrackEncryptStr("AB"), "5367");
  EXPECT_EQ(CrackDecryptStr("5367"), "AB");
}

// With M = 1 and A = 0 the key only adds its feedback, so the mask of the
// second byte shows what was fed back at the first: LockKey 0x41FF gives mask
// 0x41, and a feedback of 0x41 would move the next mask to 0x42.
TEST(Crack, MaskEqualPlainAndZeroBytes) {
  CipherKeys keys("1,0,16895");
  struct Case {
    std::string plain;
    const char* hex;
    std::string deciphered;
  };
  const Case cases[] = {
      // "A" equals its mask: stored unchanged, key advances with 0.
      {"A", "41", "A"},
      {"AA", "4141", "AA"},
      {"AB", "4103", "AB"},
      // A zero byte is stored as the mask and fed back as the mask; deciphering
      // gives the mask byte and feeds back 0, so the next byte drifts too.
      {std::string("\0", 1), "41", "A"},
      {std::string("\0B", 2), "4142", "A\x03"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CrackEncryptStr(c.plain), c.hex) << c.hex;
    EXPECT_EQ(CrackDecryptStr(c.hex), c.deciphered) << c.hex;
  }
}

TEST(Crack, MalformedHexIsDecipheredByTheDigitRule) {
  const KeySet& ks = kKeySets[0];
  CipherKeys keys(ks.setting);
  struct Case {
    const char* hex;
    const char* same_as;  // text that deciphers alike
  };
  const Case cases[] = {
      {"", ""},
      {"4", ""},           // a single character gives nothing
      {"7A3", "7A"},       // a trailing odd character is ignored
      {"a0B1", "A0B1"},    // lowercase high digit: 42 * 16 mod 256 = 0xA0 all the same
      {"g0", "00"},        // "g" is 48: 48 * 16 mod 256 = 0
  };
  for (const Case& c : cases) EXPECT_EQ(CrackDecryptStr(c.hex), CrackDecryptStr(c.same_as)) << c.hex;
  // A lowercase low digit is 42 to 47, not 10 to 15.
  EXPECT_NE(CrackDecryptStr("0a"), CrackDecryptStr("0A"));
  EXPECT_EQ(CrackDecryptStr("0a"), ks.ref.DecryptBytes("\x2A"));
}

// UTF-16 hexadecimal text deciphers as its 8-bit text would: ASCII character
// by character (every byte, malformed digits and an odd last one included),
// anything else through the ANSI code page.
TEST(Crack, DecipheringUtf16TextMatchesItsAnsiText) {
  CipherKeys keys(kKeySets[0].setting);
  TCrackObj crack;
  std::string every_ascii;
  for (int c = 0; c < 0x80; ++c) every_ascii += static_cast<char>(c);
  const std::string ascii[] = {"", "4", "7A3", "a0B1g0", "5367", every_ascii, every_ascii + "z"};
  for (const std::string& hex : ascii)
    EXPECT_EQ(crack.Decrypt(String(hex.begin(), hex.end())), crack.Decrypt(std::string_view(hex))) << hex;
  for (const String& wide : {String(u"41\u00E942"), String(u"4142\u4E2D"), String(u"\u0141\u0142")})
    EXPECT_EQ(crack.Decrypt(wide), crack.Decrypt(std::string_view(ToAnsi(wide))));
}

TEST_F(CrackArmourTest, DigitsAndPairs) {
  const std::pair<char, int> digits[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'G', 16},
                                         {'a', 42}, {'f', 47}, {' ', -23}, {'\xFF', 200}};
  for (auto [c, v] : digits) EXPECT_EQ(Digit(c), v) << int(static_cast<unsigned char>(c));

  const std::pair<const char*, std::string> pairs[] = {
      {"00FF7f", std::string("\x00\xFF\x9F", 3)},  // "7f": 7*16 + 47 = 159
      {"ff", "\x1F"},                                                  // 47*16 + 47 = 799
      {" 1", "\x91"},                                                  // -23*16 + 1 = -367
      {"123", "\x12"},
  };
  for (const auto& [hex, bytes] : pairs) EXPECT_EQ(FromHex(hex), bytes) << hex;

  EXPECT_EQ(ToHex(std::string("\x00\x09\xA0\xFF", 4)), "0009A0FF");
  EXPECT_EQ(ToHex(""), "");
}

TEST(CrackKeys, SettingMustBeThreeDecimalNumbers) {
  const char* const malformed[] = {"1,2", "1,2,3,4", "1,,3", "a,b,c", "1,2,65536",
                                   "1,2,-1", "2147483648,1,1", "1;2;3", "0x10,1,1", "1 2,3,4"};
  for (const char* value : malformed) {
    CipherKeys keys(value);
    try {
      TCrackObj crack;
      ADD_FAILURE() << value << " accepted";
    } catch (const Exception& e) {
      std::string message = e.what();
      EXPECT_NE(message.find("HR_CIPHER_KEYS"), std::string::npos) << message;
      EXPECT_EQ(message.find(value), std::string::npos) << "the value leaks: " << message;
    }
  }
}

TEST(CrackKeys, UnsetOrEmptyIsNotConfigured) {
  for (const char* value : {static_cast<const char*>(nullptr), "", "  "}) {
    CipherKeys keys(value);
    for (auto call : {+[] { CrackEncryptStr("x"); }, +[] { CrackDecryptStr("41"); }}) {
      try {
        call();
        ADD_FAILURE() << "no failure";
      } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "cipher keys are not configured (HR_CIPHER_KEYS)");
      }
    }
  }
}

TEST(CrackKeys, ChangesAreSeenByTheNextInstance) {
  CipherKeys keys("2,1,4660");
  EXPECT_EQ(CrackEncryptStr("AB"), "5367");
  CipherKeys::Set("1,0,16895");
  EXPECT_EQ(CrackEncryptStr("AB"), "4103");
}

TEST(SessionRequest, JoinsWithTheSeparatorInBase64) {
  struct Case {
    std::string session, statement;
  };
  const Case cases[] = {
      {"", ""},
      {"1234", "select * from RPT_MANAGER where ID=7"},
      {"7", std::string(57 - 8, 'q')},  // 57 bytes joined: one full line
      {"7", std::string(58 - 8, 'q')},  // 58: a full line and one more group
      {"", std::string(300, 's')},
  };
  for (const Case& c : cases) {
    std::string joined = c.session + "%%%%|||" + c.statement;
    std::string packed = PackSessionRequest(c.session, c.statement);
    EXPECT_EQ(Base64Decode(packed), joined);
    EXPECT_EQ(packed, Base64Encode(joined));
  }
  EXPECT_EQ(PackSessionRequest("", ""), "JSUlJXx8fA==");
  std::string full = PackSessionRequest("7", std::string(49, 'q'));
  EXPECT_EQ(full.size(), 78u);
  EXPECT_EQ(full.substr(76), "\r\n");
  std::string longer = PackSessionRequest("7", std::string(50, 'q'));
  EXPECT_EQ(longer.size(), 82u);
  EXPECT_EQ(longer.substr(76, 2), "\r\n");
  EXPECT_EQ(longer.substr(80), "==");
}

}  // namespace
}  // namespace hr
