#include "platform/base64/base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace hr {
namespace {

struct Case {
  std::string_view plain;
  std::string_view encoded;
};

// RFC 4648 vectors and bytes that use the last two digits.
constexpr Case kVectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {"\xfb\xff\xbf", "+/+/"},
    {std::string_view("\0\0\0\0", 4), "AAAAAA=="},
};

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  for (const Case& c : kVectors) {
    EXPECT_EQ(Base64Encode(c.plain), c.encoded) << c.encoded;
    EXPECT_EQ(Base64Decode(c.encoded), c.plain) << c.encoded;
  }
}

// The lines of an encoding: every line but the last is 76 characters and ends
// with CR LF; the last one too when it is 76 characters long.
TEST(Base64, BreaksLinesAfter57Bytes) {
  struct Framing {
    size_t bytes;
    size_t chars;  // total length including line breaks
    bool ends_with_break;
  };
  const Framing cases[] = {
      {56, 76, false}, {57, 78, true}, {58, 78 + 4, false},
      {114, 156, true}, {115, 156 + 4, false}, {1, 4, false},
  };
  for (const Framing& f : cases) {
    std::string text = Base64Encode(std::string(f.bytes, 'x'));
    SCOPED_TRACE(f.bytes);
    EXPECT_EQ(text.size(), f.chars);
    EXPECT_EQ(text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0, f.ends_with_break);
    size_t pos = 0;
    while (pos < text.size()) {
      size_t brk = text.find("\r\n", pos);
      if (brk == std::string::npos) {
        EXPECT_LE(text.size() - pos, 76u);
        break;
      }
      EXPECT_EQ(brk - pos, 76u);
      pos = brk + 2;
    }
  }
  EXPECT_EQ(Base64Encode(std::string(58, 'x')).substr(76), "\r\neA==");
}

TEST(Base64, RoundTripsEveryLengthAcrossSeveralLines) {
  std::mt19937 rng(7);
  for (size_t n = 0; n <= 200; ++n) {
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    EXPECT_EQ(Base64Decode(Base64Encode(bytes)), bytes) << n;
  }
}

TEST(Base64, DecoderSkipsWhatIsNotBase64) {
  const Case cases[] = {
      {"foobar", "Zm9v\r\nYmFy"},
      {"foobar", " Z m 9 v\tY-m*F.y\n"},
      {"foob", "Zm9v\r\nYg==\r\n"},
      {"fooba", "Zm9vYmE=  "},
      // Padded groups one after another decode group by group.
      {"ff", "Zg==Zg=="},
      // A "=" inside a group counts as a zero digit.
      {std::string_view("f\0\0", 3), "Zg=A"},
      // Short last groups give the bytes they carry; a lone digit gives none.
      {"fo", "Zm8"},
      {"f", "Zg"},
      {"foo", "Zm9vY"},
      {"", "\r\n!!"},
  };
  for (const Case& c : cases) EXPECT_EQ(Base64Decode(c.encoded), c.plain) << c.encoded;
}

// UTF-16 text decodes as its ASCII bytes would, whatever lies beyond ASCII
// (Latin-1 letters, CJK, surrogates) being skipped like a line break.
TEST(Base64, DecodesUtf16TextAsItsAsciiBytes) {
  struct Wide {
    std::u16string_view text;
    std::string_view plain;
  };
  const Wide cases[] = {
      {u"Zm9v\r\nYmFy", "foobar"},
      {u"Zm\u00E99v\u4E2DYg==", "foob"},
      {u"Z\u0100g\U0001F600=\u00FF=", "f"},
      {u"\u0141\u0162+/+/", "\xfb\xff\xbf"},  // 0x141 and 0x162 are not "A" and "b"
      {u"Zm8", "fo"},
      {u"", ""},
  };
  for (const Wide& c : cases) {
    std::string out = "head:";
    Base64DecodeAppend(c.text, out);
    EXPECT_EQ(out, "head:" + std::string(c.plain));
  }
}

TEST(Base64, AppendKeepsWhatIsThere) {
  std::string out = "head:";
  Base64DecodeAppend("Zm9v\r\nYmFy", out);
  EXPECT_EQ(out, "head:foobar");
}

}  // namespace
}  // namespace hr
