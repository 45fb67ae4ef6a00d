#include "platform/base64/base64.h"

#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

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
  // One line: the same text without its breaks.
  for (size_t n : {0, 1, 2, 57, 58, 115, 300}) {
    std::string broken = Base64Encode(std::string(n, '\xF3'));
    std::erase(broken, '\r');
    std::erase(broken, '\n');
    EXPECT_EQ(Base64EncodeLine(std::string(n, '\xF3')), broken) << n;
  }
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

// Pieces of one character each, so that with enough threads a cut falls
// everywhere: inside groups, among pads, in runs of skipped characters.
template <typename Text>
std::string DecodedOn(unsigned threads, Text text) {
  std::string out = "head:";
  Base64DecodeAppend(text, out, Base64DecodeOptions{threads, 1});
  return out;
}

// The same, decoded over a copy of the text itself.
std::string DecodedInPlaceOn(unsigned threads, std::string_view text) {
  std::string bytes(text);
  Base64DecodeInPlace(bytes, Base64DecodeOptions{threads, 1});
  return "head:" + bytes;
}

std::u16string Widened(std::string_view text) {
  std::u16string wide;
  for (char c : text) wide += static_cast<char16_t>(static_cast<unsigned char>(c));
  return wide;
}

constexpr unsigned kThreadCounts[] = {2, 3, 16};

TEST(Base64, DecodesOnThreadsAsOnOne) {
  const std::string encoded = Base64Encode(std::string(300, '\xa5'));
  const std::string_view lines = encoded;
  const std::string_view texts[] = {
      "", "Z", "Zg", "Zm9", "Zm9v", "Zm9vY", "Zm9vYm", "Zm9vYmF", "Zm9vYmFy",
      "Zm9v\r\nYmFy\r\n", " Z m 9 v\tY-m*F.y\n", "\xe9Zm\xc3\xa9" "9v\xff",
      lines, lines.substr(0, 100), lines.substr(0, 155),
      // pads in the last group, then pads before it
      "Zm9vYmE=", "Zm9vYg==", "Zm9vYg==\r\n  ", "Zm9vYmFyZ===", "Zm9vYmFy====", "Zm9vYmF=y",
      "Zg==Zg==", "Zg=AZm9vYmFy", "Zm9vYg==Zm9vYmFy", "Zm9vYmFy=Zm9v", "====Zm9v",
      // a lone last character, and pieces with no digit at all
      "Zm9vYmFyY\r\n", "Zm9v                                        YmFy!!!!!!!!!!!!!!!",
      "Zm9vYmFy                                                            ",
      "                                                            Zm9vYmFy", "\r\n!!    \r\n",
      "Z                                  m                                9",
  };
  for (std::string_view text : texts) {
    const std::string one = DecodedOn(1, text);
    const std::string wide_one = DecodedOn(1, std::u16string_view(Widened(text)));
    EXPECT_EQ(wide_one, one) << text;
    EXPECT_EQ(DecodedInPlaceOn(1, text), one) << text;
    for (unsigned threads : kThreadCounts) {
      EXPECT_EQ(DecodedOn(threads, text), one) << threads << " threads: " << text;
      EXPECT_EQ(DecodedInPlaceOn(threads, text), one) << threads << " threads in place: " << text;
      EXPECT_EQ(DecodedOn(threads, std::u16string_view(Widened(text))), one) << threads << " threads: " << text;
    }
  }
  const std::u16string_view wide_texts[] = {
      u"Zm\u00E99v\u4E2DYg==", u"Z\u0100g\U0001F600=\u00FF=", u"\u0141\u0162+/+/\U0001F600Zm9v",
      u"\u4E2D\u4E2D\u4E2D\u4E2D\u4E2DZm9vYmFy\u4E2D\u4E2D\u4E2D\u4E2D\u4E2DZm",
  };
  for (std::u16string_view text : wide_texts)
    for (unsigned threads : kThreadCounts) EXPECT_EQ(DecodedOn(threads, text), DecodedOn(1, text)) << threads;
}

// Encodings of random bytes with random noise strewn in, now and then a "=".
TEST(Base64, DecodesRandomTextsOnThreadsAsOnOne) {
  std::mt19937 rng(11);
  const char narrow_noise[] = {' ', '\r', '\n', '!', '\xe9', '\x80', '='};
  // the same classes in UTF-16: all skipped but the "="
  const char16_t wide_noise[] = {u' ', u'\n', u'\u00E9', u'\u4E2D', u'\xD83D', u'\u0141', u'='};
  for (int round = 0; round < 30; ++round) {
    std::string bytes(rng() % 700, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    std::string text = Base64Encode(bytes);
    std::u16string wide = Widened(text);
    const unsigned noise = round % 3 == 0 ? 7 : 6;  // a third of the texts also get pads
    for (size_t k = rng() % 40; k > 0; --k) {
      const size_t at = rng() % (text.size() + 1);
      const unsigned which = rng() % noise;
      text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), narrow_noise[which]);
      wide.insert(wide.begin() + static_cast<std::ptrdiff_t>(at), wide_noise[which]);
    }
    const std::string one = DecodedOn(1, std::string_view(text));
    EXPECT_EQ(DecodedOn(1, std::u16string_view(wide)), one) << text;
    for (unsigned threads : {3u, 16u}) {
      EXPECT_EQ(DecodedOn(threads, std::string_view(text)), one) << threads << " threads: " << text;
      EXPECT_EQ(DecodedInPlaceOn(threads, text), one) << threads << " threads in place: " << text;
      EXPECT_EQ(DecodedOn(threads, std::u16string_view(wide)), one) << threads << " threads, round " << round;
    }
  }
}

TEST(Base64, RoundTripsALargeTextOnThreads) {
  std::mt19937 rng(5);
  std::string bytes(1 << 20, '\0');
  for (char& c : bytes) c = static_cast<char>(rng());
  const std::string text = Base64Encode(bytes);
  std::string out;
  Base64DecodeAppend(text, out, Base64DecodeOptions{8, 64 << 10});
  EXPECT_TRUE(out == bytes);
  out.clear();
  Base64DecodeAppend(std::u16string_view(Widened(text)), out, Base64DecodeOptions{8, 64 << 10});
  EXPECT_TRUE(out == bytes);
  out = text;
  Base64DecodeInPlace(out, Base64DecodeOptions{8, 64 << 10});
  EXPECT_TRUE(out == bytes);
}

// A text given to a line decoder in pieces of piece characters, its breaks
// written as line_break or "&#xD;\n": its bytes, or nothing where it was
// declined. At every cut, the lines done are written
// again from the bytes as the text wrote them.
std::optional<std::string> DecodedByLines(std::string_view text, std::string_view line_break, size_t piece,
                                          size_t batch, unsigned threads, bool wide_steps = true) {
  Base64LineDecoder decoder({"&#xD;\n", std::string(line_break)}, {threads, 1, wide_steps}, batch);
  std::string out = "kept";
  const size_t stride = Base64LineDecoder::kLineChars + line_break.size();
  for (size_t at = 0; at < text.size(); at += piece) {
    if (!decoder.Append(text.substr(at, piece), out)) return std::nullopt;
    const size_t done = decoder.CharsDone();
    EXPECT_LE(done, std::min(at + piece, text.size()));
    EXPECT_EQ(out.size(), 4 + done / stride * Base64LineDecoder::kLineBytes);
    EXPECT_EQ(Base64Encode(std::string_view(out).substr(4), decoder.LineBreak()), text.substr(0, done)) << at;
  }
  if (!decoder.Finish(out)) return std::nullopt;
  EXPECT_EQ(out.substr(0, 4), "kept");
  return out.substr(4);
}

// The line decoder gives what the whole text decodes to for every text as
// the encoder writes it, cut anywhere, and declines any other.
TEST(Base64, DecodesLinesAsTheyArriveAsTheWholeTextOrDeclines) {
  std::mt19937 rng(3);
  const auto random_bytes = [&](size_t n) {
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    return bytes;
  };
  const std::string reference_break = "&#13;\n";  // as an answer's text holds it, the CR a reference
  const std::string lines = Base64Encode(random_bytes(57 * 9 + 20), reference_break);
  const auto with = [](std::string text, size_t at, std::string_view s) { return text.replace(at, s.size(), s); };
  const struct {
    const char* name;
    std::string text;
    std::string line_break;
    bool regular;
  } cases[] = {
      {"empty", "", reference_break, true},
      {"one short line", Base64Encode(random_bytes(20), reference_break), reference_break, true},
      {"one short line, padded", Base64Encode(random_bytes(56), reference_break), reference_break, true},
      {"one whole line", Base64Encode(random_bytes(57), reference_break), reference_break, true},
      {"whole lines and a padded one", Base64Encode(random_bytes(57 * 7 + 1), reference_break), reference_break, true},
      {"whole lines only", Base64Encode(random_bytes(57 * 6), reference_break), reference_break, true},
      {"CR LF breaks", Base64Encode(random_bytes(57 * 4 + 30)), "\r\n", true},
      {"the other break", Base64Encode(random_bytes(57 * 5 + 30), "&#xD;\n"), reference_break, true},
      {"a \"=\" within a line", with(lines, 82 * 3 + 40, "="), reference_break, false},
      {"a character outside the alphabet", with(lines, 82 * 2 + 5, "_"), reference_break, false},
      {"a short line before the last", lines.substr(0, 82 * 2 + 70) + lines.substr(82 * 2 + 76), reference_break,
       false},
      {"another break", with(lines, 82 * 4 + 76, "&#xD;\n"), reference_break, false},
      {"CR LF breaks where references are due", Base64Encode(random_bytes(57 * 4 + 30)), reference_break, false},
      {"a blank first", " " + lines, reference_break, false},
      {"a break cut short last", lines.substr(0, 82 * 8 + 79), reference_break, false},
      {"something after the last line", lines + "\n", reference_break, false},
  };
  for (const auto& c : cases) {
    std::string whole_text = c.text;
    for (const char* reference : {"&#13;", "&#xD;"})
      for (size_t at = 0; (at = whole_text.find(reference, at)) != std::string::npos;) whole_text.replace(at, 5, "\r");
    const std::string whole = Base64Decode(whole_text);
    for (const size_t piece : {1, 5, 82, 1000}) {
      for (const size_t batch : {1, 300}) {
        SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece) + ", batches of " +
                     std::to_string(batch));
        for (const bool wide : {true, false}) {
          const std::optional<std::string> decoded = DecodedByLines(c.text, c.line_break, piece, batch, 3, wide);
          EXPECT_EQ(decoded.has_value(), c.regular) << wide;
          if (decoded) {
            EXPECT_EQ(*decoded, whole) << wide;
          }
        }
      }
    }
  }
  // Pieces must follow each other in one buffer.
  Base64LineDecoder decoder({reference_break});
  std::string out;
  const std::string copy = lines;
  EXPECT_TRUE(decoder.Append(std::string_view(lines).substr(0, 100), out));
  EXPECT_FALSE(decoder.Append(std::string_view(copy).substr(100), out));
  EXPECT_FALSE(decoder.Finish(out));
}

// Every byte at every place of a line: the lines are taken exactly where the
// byte is a digit, and then decode as the whole text does.
TEST(Base64, LineDecoderTakesEveryDigitAndNothingElseAnywhereInALine) {
  std::string bytes(57 * 3, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 89 + 7);
  const std::string lines = Base64Encode(bytes);
  for (const bool wide : {true, false}) {
    size_t taken = 0;
    for (size_t at = 0; at < Base64LineDecoder::kLineChars; ++at) {
      for (int c = 0; c < 256; ++c) {
        std::string text = lines;
        text[78 + at] = static_cast<char>(c);  // in the second line
        Base64LineDecoder decoder({"\r\n"}, {1, 1, wide});
        std::string out;
        const bool took = decoder.Append(text, out) && decoder.Finish(out);
        const bool digit = (c < 0x80 && std::isalnum(c)) || c == '+' || c == '/';
        ASSERT_EQ(took, digit) << "byte " << c << " at " << at << (wide ? "" : ", by groups");
        if (took) {
          ASSERT_EQ(out, Base64Decode(text)) << "byte " << c << " at " << at << (wide ? "" : ", by groups");
          ++taken;
        }
      }
    }
    EXPECT_EQ(taken, 64 * Base64LineDecoder::kLineChars);
  }
}

}  // namespace
}  // namespace hr
