#include "platform/base64/base64.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

#include "platform/memory/memory.h"
#include "platform/parallel/parallel.h"

namespace hr {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLineBytes = 57;  // input bytes of one 76-character line

// Decoding classes: 0..63 a digit, kPad for "=", kSkip for everything else.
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

namespace {

// Lines of line_bytes input bytes, each followed by line_break; 0: one line.
std::string Encode(std::string_view bytes, size_t line_bytes, std::string_view line_break = "\r\n") {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t lines = line_bytes ? bytes.size() / line_bytes : 0;
  const size_t rest = line_bytes ? bytes.size() % line_bytes : bytes.size();
  std::string out(lines * (line_bytes / 3 * 4 + line_break.size()) + (rest + 2) / 3 * 4, '\0');
  char* o = out.data();
  for (size_t l = 0; l < lines; ++l) {
    for (size_t g = 0; g < line_bytes / 3; ++g, in += 3) o = EncodeGroup(in, o);
    o = std::copy(line_break.begin(), line_break.end(), o);
  }
  for (size_t g = 0; g < rest / 3; ++g, in += 3) o = EncodeGroup(in, o);
  if (rest % 3) EncodeTail(in, rest % 3, o);
  return out;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) { return Encode(bytes, kLineBytes); }

std::string Base64Encode(std::string_view bytes, std::string_view line_break) {
  return Encode(bytes, kLineBytes, line_break);
}

std::string Base64EncodeLine(std::string_view bytes) { return Encode(bytes, 0); }

namespace {

// The digits of a group, each from its own table, OR-ed into the group's three
// bytes (the first one in the lowest eight bits); a character that is no plain
// digit sets kNotPlain instead.
constexpr uint32_t kNotPlain = 0x01000000;

using GroupTable = std::array<uint32_t, 256>;

constexpr std::array<GroupTable, 4> MakeGroupTables() {
  std::array<GroupTable, 4> t{};
  for (size_t c = 0; c < 256; ++c) {
    const uint32_t v = kDecode[c];
    const bool plain = v < 64;
    t[0][c] = plain ? v << 2 : kNotPlain;
    t[1][c] = plain ? (v >> 4) | ((v & 0x0F) << 12) : kNotPlain;
    t[2][c] = plain ? ((v >> 2) << 8) | ((v & 0x03) << 22) : kNotPlain;
    t[3][c] = plain ? v << 16 : kNotPlain;
  }
  return t;
}
constexpr std::array<GroupTable, 4> kGroup = MakeGroupTables();

// Table rows: a UTF-16 character beyond Latin-1 takes the row of 0xFF. Every
// non-ASCII character is outside the alphabet, a UTF-16 one as much as a byte.
constexpr unsigned char Row(unsigned char c) { return c; }
constexpr unsigned char Row(char16_t c) { return static_cast<unsigned char>(c < 0xFF ? c : 0xFF); }

template <typename Char>
inline uint8_t ClassOf(Char c) { return kDecode[Row(c)]; }

template <typename Char>
inline uint32_t PlainGroup(const Char* s) {
  return kGroup[0][Row(s[0])] | kGroup[1][Row(s[1])] | kGroup[2][Row(s[2])] | kGroup[3][Row(s[3])];
}

// Decodes s[0, n) to o as a text of its own: its groups, then a short last
// one. Returns the end of what it wrote.
template <typename Char>
uint8_t* DecodeRun(const Char* s, size_t n, uint8_t* o) {
  uint8_t q[4];
  size_t nq = 0;
  size_t i = 0;
  while (i < n) {
    if (nq == 0) {
      // Whole groups of plain digits, the bulk of any line.
      while (i + 4 <= n) {
        const uint32_t a = PlainGroup(s + i);
        if (a & kNotPlain) break;
        o[0] = static_cast<uint8_t>(a);
        o[1] = static_cast<uint8_t>(a >> 8);
        o[2] = static_cast<uint8_t>(a >> 16);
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
  return o;
}

template <typename Char>
void DecodeOnOneThread(const Char* s, size_t n, std::string& out) {
  const size_t start = out.size();
  // Every four characters give at most three bytes, plus two for a short last group.
  ReserveLarge(out, n / 4 * 3 + 2);
  out.resize(start + n / 4 * 3 + 2);
  uint8_t* end = DecodeRun(s, n, reinterpret_cast<uint8_t*>(out.data()) + start);
  out.resize(static_cast<size_t>(reinterpret_cast<char*>(end) - out.data()));
}

// Whether c takes a place in a group (a digit or "="), as 1 or 0: plain
// arithmetic that the compiler runs on many characters at once.
template <typename U>
constexpr U TakesPlace(U c) {
  const U letter = static_cast<U>((c | 0x20) - 'a') < 26;
  const U digit = static_cast<U>(c - '0') < 10;
  const U sign = static_cast<U>(c & ~U{4}) == '+';  // "+" or "/"
  const U pad = c == '=';
  return static_cast<U>(letter | digit | sign | pad);
}

// The pieces' output lands where the counts say, so the count must agree with
// the decoding tables on every character (checked in ranges, each small enough
// for every compiler's limit on compile-time work).
constexpr bool CountAgreesWithTables(unsigned from, unsigned to) {
  for (unsigned c = from; c < to; ++c) {
    const bool takes = TakesPlace(static_cast<char16_t>(c)) != 0;
    if (takes != !(kDecode[Row(static_cast<char16_t>(c))] & kSkip)) return false;
    if (c < 256 && takes != (TakesPlace(static_cast<unsigned char>(c)) != 0)) return false;
  }
  return true;
}
static_assert(CountAgreesWithTables(0, 0x2000) && CountAgreesWithTables(0x2000, 0x4000));
static_assert(CountAgreesWithTables(0x4000, 0x6000) && CountAgreesWithTables(0x6000, 0x8000));
static_assert(CountAgreesWithTables(0x8000, 0xA000) && CountAgreesWithTables(0xA000, 0xC000));
static_assert(CountAgreesWithTables(0xC000, 0xE000) && CountAgreesWithTables(0xE000, 0x10000));

// The characters of s[0, n) that take a place in a group, counted in blocks
// small enough for a counter of the character's own width.
template <typename U>
size_t CountDigits(const U* s, size_t n) {
  size_t count = 0;
  for (size_t at = 0; at < n; at += 255) {
    const size_t m = std::min<size_t>(n - at, 255);
    U block = 0;
    for (size_t i = 0; i < m; ++i) block = static_cast<U>(block + TakesPlace(s[at + i]));
    count += block;
  }
  return count;
}

// Where the digit after the first skip digits of s[0, n) stands (n if none).
template <typename Char>
size_t SkipDigits(const Char* s, size_t n, size_t skip) {
  size_t i = 0;
  for (; i < n; ++i) {
    if (ClassOf(s[i]) & kSkip) continue;
    if (skip-- == 0) break;
  }
  return i;
}

constexpr size_t kNoPad = SIZE_MAX;

inline const unsigned char* FindPad(const unsigned char* from, const unsigned char* to) {
  const void* pad = std::memchr(from, '=', static_cast<size_t>(to - from));
  return pad ? static_cast<const unsigned char*>(pad) : to;
}
inline const char16_t* FindPad(const char16_t* from, const char16_t* to) { return std::find(from, to, u'='); }

// One piece of a large text, decoded on a thread of its own. Groups straddle
// the cuts between pieces, so a piece's run of whole groups starts at the first
// digit beyond its cut that begins a group (digits counted from the start of
// the text) and ends where the next piece's run starts: a group across a cut
// is decoded by the piece before it.
struct Piece {
  size_t cut = 0;             // where the piece begins in the text
  size_t digits = 0;          // its characters that take a place in a group
  size_t first_pad = kNoPad;  // digits before its first "=", if it holds one
  size_t before = 0;          // digits before its cut
  size_t first = 0;           // the index among all digits of its run's first one
  size_t begin = 0;           // where its run begins in the text
  uint8_t* end = nullptr;     // the end of its output, once decoded
};

size_t PiecesFor(size_t n, const Base64DecodeOptions& options) {
  return std::min<size_t>(ThreadsToUse(options.threads), n / std::max<size_t>(options.min_piece_chars, 1));
}

// A text cut into runs that decode apart, each from its first digit: all
// runs but the last give three bytes for every four digits.
struct Runs {
  std::vector<Piece> pieces;
  size_t last = 0;   // the last run that holds digits
  size_t total = 0;  // digits in the text
  size_t EndOf(size_t i, size_t n) const { return i < last ? pieces[i + 1].begin : n; }
};

// The runs of a text for several threads; none when the text is too small for
// it or a "=" before the last run could make a group give fewer than three
// bytes (and so move the output of the runs after it).
template <typename Char>
std::optional<Runs> PlanRuns(const Char* s, size_t n, const Base64DecodeOptions& options) {
  const size_t count = PiecesFor(n, options);
  if (count < 2) return std::nullopt;
  Runs runs;
  std::vector<Piece>& pieces = runs.pieces;
  pieces.resize(count);
  for (size_t i = 0; i < count; ++i) pieces[i].cut = n / count * i;
  auto piece_end = [&](size_t i) { return i + 1 < count ? pieces[i + 1].cut : n; };

  RunOnThreads(count, [&](size_t i) {
    Piece& p = pieces[i];
    const Char* from = s + p.cut;
    const Char* to = s + piece_end(i);
    const Char* pad = FindPad(from, to);
    p.digits = CountDigits(from, static_cast<size_t>(pad - from));
    if (pad != to) {
      p.first_pad = p.digits;
      p.digits += CountDigits(pad, static_cast<size_t>(to - pad));
    }
  });

  size_t& total = runs.total;
  size_t first_pad = kNoPad;
  for (Piece& p : pieces) {
    p.before = total;
    if (p.first_pad != kNoPad && first_pad == kNoPad) first_pad = total + p.first_pad;
    total += p.digits;
  }
  // Where each run begins: at its first digit, which lies in the piece itself
  // unless the piece holds too few digits to reach it. A run with no digit
  // left begins at the end of the text.
  for (size_t i = 1; i < count; ++i) {
    Piece& p = pieces[i];
    p.first = std::min((p.before + 3) / 4 * 4, total);
    p.begin = n;
    if (p.first == total) continue;
    runs.last = i;
    size_t j = i;
    while (pieces[j].before + pieces[j].digits <= p.first) ++j;
    const Piece& holder = pieces[j];
    p.begin = holder.cut + SkipDigits(s + holder.cut, piece_end(j) - holder.cut, p.first - holder.before);
  }
  if (first_pad < pieces[runs.last].first) return std::nullopt;
  return runs;
}

// Decodes on several threads; false, with out untouched, where PlanRuns finds
// no runs.
template <typename Char>
bool DecodeOnThreads(const Char* s, size_t n, std::string& out, const Base64DecodeOptions& options) {
  std::optional<Runs> runs = PlanRuns(s, n, options);
  if (!runs) return false;
  const size_t start = out.size();
  const size_t size = start + runs->total / 4 * 3 + 2;
  // Fresh memory is mapped page by page on first touch, which costs more
  // than the decoding itself unless large pages back it.
  ReserveLarge(out, size - start);
  out.resize(size);
  auto* base = reinterpret_cast<uint8_t*>(out.data()) + start;
  RunOnThreads(runs->last + 1, [&](size_t i) {
    Piece& p = runs->pieces[i];
    p.end = DecodeRun(s + p.begin, runs->EndOf(i, n) - p.begin, base + p.first / 4 * 3);
  });
  out.resize(static_cast<size_t>(reinterpret_cast<char*>(runs->pieces[runs->last].end) - out.data()));
  return true;
}

// In place on several threads: each run decoded over its own characters,
// then moved down next to the runs before it, in their order. A run's bytes
// end where the next run's characters begin at the latest, so no move
// overwrites a run not yet moved.
bool DecodeInPlaceOnThreads(std::string& text, const Base64DecodeOptions& options) {
  auto* s = reinterpret_cast<uint8_t*>(text.data());
  const size_t n = text.size();
  std::optional<Runs> runs = PlanRuns<unsigned char>(s, n, options);
  if (!runs) return false;
  RunOnThreads(runs->last + 1, [&](size_t i) {
    Piece& p = runs->pieces[i];
    p.end = DecodeRun(s + p.begin, runs->EndOf(i, n) - p.begin, s + p.begin);
  });
  size_t at = 0;
  for (size_t i = 0; i <= runs->last; ++i) {
    const Piece& p = runs->pieces[i];
    const auto bytes = static_cast<size_t>(p.end - (s + p.begin));
    std::memmove(s + at, s + p.begin, bytes);
    at += bytes;
  }
  text.resize(at);
  return true;
}

template <typename Char>
void DecodeAppend(const Char* s, size_t n, std::string& out, const Base64DecodeOptions& options) {
  if (!DecodeOnThreads(s, n, out, options)) DecodeOnOneThread(s, n, out);
}

}  // namespace

void Base64DecodeInPlace(std::string& text, const Base64DecodeOptions& options) {
  if (DecodeInPlaceOnThreads(text, options)) return;
  auto* s = reinterpret_cast<uint8_t*>(text.data());
  text.resize(static_cast<size_t>(DecodeRun(s, text.size(), s) - s));
}

void Base64DecodeAppend(std::string_view text, std::string& out, const Base64DecodeOptions& options) {
  DecodeAppend(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out, options);
}

void Base64DecodeAppend(std::u16string_view text, std::string& out, const Base64DecodeOptions& options) {
  DecodeAppend(text.data(), text.size(), out, options);
}

void Base64DecodeAppend(std::string_view text, std::string& out) { Base64DecodeAppend(text, out, {}); }

void Base64DecodeAppend(std::u16string_view text, std::string& out) { Base64DecodeAppend(text, out, {}); }

namespace {

// Decodes lines of 76 plain digits, each followed by line_break, stride
// characters apart, to 57 bytes each, a group at a time. false where a line
// is not so; its bytes are then written all the same.
bool DecodePlainLinesByGroups(const unsigned char* s, size_t lines, std::string_view line_break, uint8_t* o) {
  constexpr size_t kGroups = Base64LineDecoder::kLineChars / 4;
  const size_t stride = Base64LineDecoder::kLineChars + line_break.size();
  uint32_t bad = 0;
  for (size_t l = 0; l < lines; ++l, s += stride) {
    for (size_t g = 0; g < kGroups; ++g, o += 3) {
      const uint32_t a = PlainGroup(s + 4 * g);
      bad |= a;
      o[0] = static_cast<uint8_t>(a);
      o[1] = static_cast<uint8_t>(a >> 8);
      o[2] = static_cast<uint8_t>(a >> 16);
    }
    if (std::memcmp(s + Base64LineDecoder::kLineChars, line_break.data(), line_break.size()) != 0) bad |= kNotPlain;
  }
  return (bad & kNotPlain) == 0;
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define HR_BASE64_AVX2 1

// The same, 32 digits at a time with AVX2 (the three blocks of a line at 0,
// 32 and 44, the last overlapping the second): each digit is classed and
// shifted to its value by table look-ups on its nibbles, then the values are
// packed four into three bytes.
__attribute__((target("avx2"))) bool DecodePlainLinesAvx2(const unsigned char* s, size_t lines,
                                                          std::string_view line_break, uint8_t* o) {
  // Per nibble, bits that mark what no digit has: a character outside the
  // alphabet (a "=" too) has a bit in both its nibbles' entries.
  const __m256i lut_lo = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                          0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                          0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m256i lut_hi = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                          0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                                          0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  // What a digit's high nibble (or "/") adds to make its value.
  const __m256i lut_roll = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4,
                                            -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i mask_2f = _mm256_set1_epi8(0x2F);
  const __m256i pack_pairs = _mm256_set1_epi32(0x01400140);
  const __m256i pack_quads = _mm256_set1_epi32(0x00011000);
  const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4,
                                         10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, -1, -1);
  const size_t stride = Base64LineDecoder::kLineChars + line_break.size();
  __m256i bad = _mm256_setzero_si256();
  bool breaks = true;
  for (size_t l = 0; l < lines; ++l, s += stride, o += Base64LineDecoder::kLineBytes) {
    for (const size_t at : {size_t{0}, size_t{32}, size_t{44}}) {
      __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + at));
      const __m256i hi_nibbles = _mm256_and_si256(_mm256_srli_epi32(in, 4), mask_2f);
      const __m256i lo_nibbles = _mm256_and_si256(in, mask_2f);
      bad = _mm256_or_si256(bad, _mm256_and_si256(_mm256_shuffle_epi8(lut_lo, lo_nibbles),
                                                  _mm256_shuffle_epi8(lut_hi, hi_nibbles)));
      const __m256i roll = _mm256_shuffle_epi8(lut_roll, _mm256_add_epi8(_mm256_cmpeq_epi8(in, mask_2f), hi_nibbles));
      in = _mm256_add_epi8(in, roll);
      __m256i out = _mm256_madd_epi16(_mm256_maddubs_epi16(in, pack_pairs), pack_quads);
      out = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(out, order), lanes);
      uint8_t* const to = o + at / 4 * 3;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm256_castsi256_si128(out));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 16), _mm256_extracti128_si256(out, 1));
    }
    breaks &= std::memcmp(s + Base64LineDecoder::kLineChars, line_break.data(), line_break.size()) == 0;
  }
  return breaks && _mm256_testz_si256(bad, bad);
}

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#endif

bool DecodePlainLines(const unsigned char* s, size_t lines, std::string_view line_break, uint8_t* o,
                      bool wide_steps) {
#ifdef HR_BASE64_AVX2
  static const bool avx2 = HasAvx2();
  if (avx2 && wide_steps) return DecodePlainLinesAvx2(s, lines, line_break, o);
#else
  (void)wide_steps;
#endif
  return DecodePlainLinesByGroups(s, lines, line_break, o);
}

}  // namespace

Base64LineDecoder::Base64LineDecoder(std::vector<std::string> line_breaks, const Base64DecodeOptions& options,
                                     size_t batch_chars)
    : candidates_(std::move(line_breaks)), options_(options), batch_chars_(batch_chars) {
  for (const std::string& b : candidates_) declined_ |= b.empty() || b.size() > sizeof(break_);
}

bool Base64LineDecoder::KnowsBreak() {
  if (break_size_ != 0) return true;
  if (arrived_ <= kLineChars) return false;
  bool may_come = false;
  for (const std::string_view b : candidates_) {
    const size_t have = std::min(arrived_ - kLineChars, b.size());
    if (std::string_view(text_ + kLineChars, have) != b.substr(0, have)) continue;
    if (have < b.size()) {
      may_come = true;
      continue;
    }
    std::copy(b.begin(), b.end(), break_);
    break_size_ = b.size();
    return true;
  }
  if (!may_come) declined_ = true;  // a first line of another form
  return false;
}

bool Base64LineDecoder::Append(std::string_view text, std::string& out) {
  if (declined_) return false;
  if (!text_) text_ = text.data();
  if (text.data() != text_ + arrived_) return !(declined_ = true);
  arrived_ += text.size();
  if (!KnowsBreak()) return !declined_;
  const size_t stride = kLineChars + break_size_;
  if (arrived_ - CharsDone() < batch_chars_) return true;
  return DecodeLines(arrived_ / stride - lines_, out);
}

bool Base64LineDecoder::Finish(std::string& out) {
  if (declined_) return false;
  // A text of one short line has no break.
  if (KnowsBreak() && !DecodeLines(arrived_ / (kLineChars + break_size_) - lines_, out)) return false;
  // The last line: digits and "=" only, decoded as the end of the whole text is.
  const auto* s = reinterpret_cast<const unsigned char*>(text_) + CharsDone();
  const size_t n = arrived_ - CharsDone();
  if (CountDigits(s, n) != n || (break_size_ == 0 && n > kLineChars)) return !(declined_ = true);
  if (n) DecodeOnOneThread(s, n, out);
  return true;
}

bool Base64LineDecoder::DecodeLines(size_t lines, std::string& out) {
  if (lines == 0) return true;
  const size_t stride = kLineChars + break_size_;
  const size_t start = out.size();
  out.resize(start + lines * kLineBytes);
  const auto* s = reinterpret_cast<const unsigned char*>(text_) + CharsDone();
  auto* o = reinterpret_cast<uint8_t*>(out.data()) + start;
  const size_t parts = std::clamp<size_t>(lines * stride / std::max<size_t>(options_.min_piece_chars, 1), 1,
                                          ThreadsToUse(options_.threads));
  const std::string_view line_break(break_, break_size_);
  std::vector<char> plain(parts);
  const auto decode = [&](size_t i) {
    const size_t first = lines * i / parts, end = lines * (i + 1) / parts;
    plain[i] = DecodePlainLines(s + first * stride, end - first, line_break, o + first * kLineBytes,
                                options_.wide_steps);
  };
  RunOnThreads(parts, decode);
  if (std::find(plain.begin(), plain.end(), 0) != plain.end()) {
    out.resize(start);
    declined_ = true;
    return false;
  }
  lines_ += lines;
  return true;
}

std::string Base64Decode(std::string_view text) {
  std::string out;
  Base64DecodeAppend(text, out);
  return out;
}

}  // namespace hr
