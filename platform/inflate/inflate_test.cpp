#include "platform/inflate/inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>

namespace hr {
namespace {

std::string Compress(const std::string& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                      static_cast<uLong>(bytes.size()), 6),
            Z_OK);
  out.resize(size);
  return out;
}

// Bytes that hardly compress, so that their stream is longer than the part
// whose rate Inflate reads first.
std::string Noise(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 2463534242u;
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

// What Inflate and the stream reference make of one input: the bytes, or the
// failure's message.
struct Outcome {
  std::string bytes, error;
};
template <class F>
Outcome Attempt(const F& inflate, const std::string& stream, int64_t limit) {
  try {
    return {inflate(stream, limit, "compressed answer"), ""};
  } catch (const std::exception& e) {
    return {"", e.what()};
  }
}

TEST(InflateTest, AnswersAsTheStreamReference) {
  const std::string small = std::string(5000, 'x') + "end";
  const std::string noisy = Noise(300000);
  // Noise first, then a long run: the start promises far less than the whole
  // inflates to, so the room sized from it is too small.
  const std::string steeper = Noise(100000) + std::string(3000000, 'a');
  const std::string big = Compress(noisy);
  std::string corrupt_late = big;
  corrupt_late[big.size() - 10] ^= 0x55;
  const int64_t unlimited = int64_t{1} << 30;
  struct Case {
    const char* name;
    std::string stream;
    int64_t limit;
    std::string bytes;        // expected, when error is empty
    const char* error;        // a part of the expected message
  } cases[] = {
      {"small", Compress(small), unlimited, small, ""},
      {"large", big, unlimited, noisy, ""},
      {"inflates faster later", Compress(steeper), unlimited, steeper, ""},
      {"bytes after the end", Compress(small) + "trailing", unlimited, small, ""},
      {"just the limit", big, static_cast<int64_t>(noisy.size()), noisy, ""},
      {"small, just the limit", Compress(small), static_cast<int64_t>(small.size()), small, ""},
      {"a byte over the limit", big, static_cast<int64_t>(noisy.size()) - 1, "", "inflates to more than 299999 bytes"},
      {"small over the limit", Compress(small), 100, "", "inflates to more than 100 bytes"},
      {"far over the limit", Compress(steeper), 200000, "", "inflates to more than 200000 bytes"},
      {"empty", "", unlimited, "", "is truncated"},
      {"truncated", big.substr(0, big.size() / 2), unlimited, "", "is truncated"},
      {"small, truncated", Compress(small).substr(0, 20), unlimited, "", "is truncated"},
      {"corrupt header", std::string("\x78\x9c\xff\xff\xff\xff", 6), unlimited, "", "is corrupt"},
      {"corrupt near the end", corrupt_late, unlimited, "", "is corrupt"},
  };
  for (const Case& c : cases) {
    const Outcome reference = Attempt(InflateStreamed, c.stream, c.limit);
    // Every stream past its tenth byte through the whole-buffer inflate too.
    const Outcome small_probe = Attempt(
        [](std::string_view s, int64_t l, std::string_view w) { return Inflate(s, l, w, {.probe_bytes = 10}); },
        c.stream, c.limit);
    EXPECT_EQ(small_probe.error, reference.error) << c.name;
    EXPECT_TRUE(small_probe.bytes == reference.bytes) << c.name;
    const Outcome fast = Attempt(
        [](std::string_view s, int64_t l, std::string_view w) { return Inflate(s, l, w); }, c.stream, c.limit);
    EXPECT_EQ(fast.error, reference.error) << c.name;
    EXPECT_TRUE(fast.bytes == reference.bytes) << c.name;
    if (*c.error) {
      EXPECT_NE(fast.error.find(std::string("compressed answer ") + c.error), std::string::npos)
          << c.name << ": " << fast.error;
    } else {
      EXPECT_EQ(fast.error, "") << c.name;
      EXPECT_TRUE(fast.bytes == c.bytes) << c.name;
    }
  }
}

}  // namespace
}  // namespace hr
