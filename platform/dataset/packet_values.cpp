/*
 * Turns the text of a packet's field values into integers, doubles, booleans, canonical decimals
 * and millisecond counts, and turns those counts back into display text. Dates and times share one
 * scale: signed milliseconds from the platform's day 0, 1899-12-30. The parsers go through a day
 * count relative to 1970 and shift it by kEpochDays; the formatters floor the count to whole days
 * and shift back. Parsing is strict: the whole text must match, with no surrounding blanks. Base64
 * text is only checked here, not decoded.
 */
#include "platform/dataset/packet_values.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace hr::packet {
namespace {

constexpr int64_t kMsPerDay = 86400000;

// Days from 1970-01-01 of a day of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so the leap day is the last day of its year and no later month
  // shifts with it. January and February belong to the year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year. For 1899-12-30 it is (153 * 9 + 2) / 5 + 30 - 1 = 304; with yoe
  // 299, doe is 109511, and era 4 gives -25569 days in the end.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Civil {
  int64_t year;
  unsigned month, day;
};

// The inverse of DaysFromCivil, through the same 400-year eras of 146097 days. From -25569, z
// becomes 693899, era 4 and doe 109511.
Civil CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days passed so far, so that dividing by 365 cannot run into the next year:
  // (109511 - 75 + 2 - 0) / 365 = 299.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

// Where the platform's day 0 lies, counted from 1970-01-01.
const int64_t kEpochDays = DaysFromCivil(1899, 12, 30);

// Does not check the length: the caller must know that pos + count lies within text.
bool Digits(std::string_view text, size_t pos, size_t count, unsigned& out) {
  out = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<unsigned>(c - '0');
  }
  return true;
}

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(unsigned y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// "yyyymmdd" at the start of text, as days counted from the platform's day 0.
bool ParseDays(std::string_view text, int64_t& days) {
  unsigned y, m, d;
  if (text.size() < 8 || !Digits(text, 0, 4, y) || !Digits(text, 4, 2, m) || !Digits(text, 6, 2, d))
    return false;
  // The month is checked before DaysInMonth indexes its table with it.
  if (y == 0 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return false;
  days = DaysFromCivil(y, m, d) - kEpochDays;
  return true;
}

// Rounds down for negative values too, so what is left over lies in 0 to b - 1 for a positive b:
// -1 ms is day -1 with 86399999 ms left, not day 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

char* TwoDigits(unsigned v, char* out) {
  out[0] = static_cast<char>('0' + v / 10 % 10);
  out[1] = static_cast<char>('0' + v % 10);
  return out + 2;
}

// Takes 0 to 86399999 and drops the milliseconds rather than rounding, so the last one of a day
// still shows 23:59:59.
char* TwoDigitTime(int64_t ms_of_day, char* out) {
  const auto s = static_cast<unsigned>(ms_of_day / 1000);
  out = TwoDigits(s / 3600, out);
  *out++ = ':';
  out = TwoDigits(s / 60 % 60, out);
  *out++ = ':';
  return TwoDigits(s % 60, out);
}

// One bit per class, so that one OR over a run of characters tells whether all
// of them are digits.
enum : uint8_t { kBad = 8, kDigit = 1, kSpace = 2, kPad = 4 };

constexpr std::array<uint8_t, 256> kBase64Class = [] {
  std::array<uint8_t, 256> t{};
  for (auto& v : t) v = kBad;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kDigit;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kDigit;
  for (int c = '0'; c <= '9'; ++c) t[c] = kDigit;
  t['+'] = t['/'] = kDigit;
  t[' '] = t['\t'] = t['\r'] = t['\n'] = kSpace;
  t['='] = kPad;
  return t;
}();

}  // namespace

ParseResult ParseInteger(std::string_view text, int64_t min, int64_t max, int64_t& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out, 10);
  // A number too large for int64_t counts as out of range only if nothing follows it; twenty nines
  // and an "x" are invalid.
  if (ec == std::errc::result_out_of_range && ptr == end) return ParseResult::kOutOfRange;
  if (ec != std::errc() || ptr != end) return ParseResult::kInvalid;
  // out is already written here, even when the result is kOutOfRange for min or max.
  return out < min || out > max ? ParseResult::kOutOfRange : ParseResult::kOk;
}

ParseResult ParseFloat(std::string_view text, double& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out, std::chars_format::general);
  if (ec == std::errc::result_out_of_range && ptr == end) return ParseResult::kOutOfRange;
  return ec == std::errc() && ptr == end ? ParseResult::kOk : ParseResult::kInvalid;
}

bool ParseBoolean(std::string_view text, bool& out) {
  if (text == "1" || SameAscii(text, "TRUE")) return out = true, true;
  if (text == "0" || SameAscii(text, "FALSE")) return out = false, true;
  return false;
}

bool IsDecimal(std::string_view text) {
  size_t i = 0, digits = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) ++digits;
  if (i < text.size() && text[i] == '.')
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) ++digits;
  // Needs one digit on either side of the point: "5." and ".5" pass, "." and "-" do not, nor does
  // an exponent.
  return digits > 0 && i == text.size();
}

// Expects text that IsDecimal accepts and does not check it. "-007.50" gives "-", "7" and "5".
DecimalParts CanonicalDecimalParts(std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  const size_t dot = text.find('.');
  std::string_view whole = text.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  while (!whole.empty() && whole[0] == '0') whole.remove_prefix(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  DecimalParts parts;
  // Zero has no sign, so "-0.00" and "0" come out alike.
  if (negative && (!whole.empty() || !fraction.empty())) parts.sign = "-";
  parts.whole = whole.empty() ? std::string_view("0") : whole;
  parts.fraction = fraction;
  return parts;
}

std::string CanonicalDecimal(std::string_view text) {
  const DecimalParts parts = CanonicalDecimalParts(text);
  std::string out(parts.sign);
  out += parts.whole;
  if (!parts.fraction.empty()) out.append(".").append(parts.fraction);
  return out;
}

bool ParseDate(std::string_view text, int64_t& ms) {
  int64_t days;
  // ParseDays reads only a prefix, as ParseDateTime needs, so the exact length is checked here.
  if (text.size() != 8 || !ParseDays(text, days)) return false;
  ms = days * kMsPerDay;
  return true;
}

bool ParseTime(std::string_view text, int64_t& ms) {
  unsigned h, n, s, z = 0;
  // Milliseconds follow the seconds with no separator: "12:34:56789" is 45296789 ms. The length
  // check also covers the fixed positions read below.
  if (text.size() != 8 && text.size() != 11) return false;
  if (!Digits(text, 0, 2, h) || text[2] != ':' || !Digits(text, 3, 2, n) || text[5] != ':' ||
      !Digits(text, 6, 2, s) || (text.size() == 11 && !Digits(text, 8, 3, z)))
    return false;
  if (h > 23 || n > 59 || s > 59) return false;
  ms = ((static_cast<int64_t>(h) * 60 + n) * 60 + s) * 1000 + z;
  return true;
}

bool ParseDateTime(std::string_view text, int64_t& ms) {
  int64_t days, time;
  if (text.size() < 9 || text[8] != 'T' || !ParseDays(text, days) || !ParseTime(text.substr(9), time))
    return false;
  ms = days * kMsPerDay + time;
  return true;
}

char* FormatDate(int64_t ms, char* out) {
  const Civil c = CivilFromDays(FloorDiv(ms, kMsPerDay) + kEpochDays);
  // Years outside four digits would not fit TwoDigits. Only this branch writes a NUL, so callers
  // must use the returned end, and out needs kDateTimeChars of room.
  if (c.year < 0 || c.year > 9999)
    return out + std::snprintf(out, kDateTimeChars, "%04lld-%02u-%02u", static_cast<long long>(c.year), c.month,
                               c.day);
  const auto year = static_cast<unsigned>(c.year);
  out = TwoDigits(year / 100, out);
  out = TwoDigits(year % 100, out);
  *out++ = '-';
  out = TwoDigits(c.month, out);
  *out++ = '-';
  return TwoDigits(c.day, out);
}

char* FormatTime(int64_t ms, char* out) { return TwoDigitTime(ms - FloorDiv(ms, kMsPerDay) * kMsPerDay, out); }

char* FormatDateTime(int64_t ms, char* out) {
  out = FormatDate(ms, out);
  *out++ = ' ';
  return FormatTime(ms, out);
}

std::string FormatDate(int64_t ms) {
  char buf[kDateTimeChars];
  return std::string(buf, FormatDate(ms, buf));
}

std::string FormatTime(int64_t ms) {
  char buf[kDateTimeChars];
  return std::string(buf, FormatTime(ms, buf));
}

std::string FormatDateTime(int64_t ms) {
  char buf[kDateTimeChars];
  return std::string(buf, FormatDateTime(ms, buf));
}

double ToDateTimeValue(int64_t ms) {
  const int64_t days = FloorDiv(ms, kMsPerDay);
  const double fraction = static_cast<double>(ms - days * kMsPerDay) / kMsPerDay;
  // Before day 0 the whole part is the day and the fraction's size is still the time of day:
  // -21600000 ms is day -1 at 18:00, hence -1.75, not -0.25.
  return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

// Blanks may stand anywhere and padding may be missing. On failure bad_pos is the offending
// character, the first "=" when the padding does not fit, or the text's size when it ends too
// early.
bool IsBase64(std::string_view text, size_t& bad_pos) {
  size_t digits = 0, pads = 0, first_pad = 0;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    // After a "=" this scan is skipped, so a later digit reaches the switch and is refused.
    if (pads == 0) {
      // Runs of digits, the bulk of any value, eight characters at a time.
      const size_t run = i;
      while (i + 8 <= n && (kBase64Class[s[i]] | kBase64Class[s[i + 1]] | kBase64Class[s[i + 2]] |
                            kBase64Class[s[i + 3]] | kBase64Class[s[i + 4]] | kBase64Class[s[i + 5]] |
                            kBase64Class[s[i + 6]] | kBase64Class[s[i + 7]]) == kDigit)
        i += 8;
      while (i < n && kBase64Class[s[i]] == kDigit) ++i;
      digits += i - run;
      if (i == n) break;
    }
    switch (kBase64Class[s[i]]) {
      case kDigit:
        if (pads != 0) return bad_pos = i, false;
        ++digits;
        break;
      case kSpace:
        break;
      case kPad:
        if (pads == 0) first_pad = i;
        if (++pads > 2) return bad_pos = i, false;
        break;
      default:
        return bad_pos = i, false;
    }
  }
  // Padding must fill up a group of four: "QQ==" passes, "QQ=" fails at position 2.
  if (pads != 0 && digits % 4 != 4 - pads) return bad_pos = first_pad, false;
  // One digit left over holds six bits, too few for a byte; two or three are enough.
  if (digits % 4 == 1) return bad_pos = text.size(), false;
  return true;
}

bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Folds only ASCII letters, whatever the locale; bytes of other characters must match exactly.
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

std::string Excerpt(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  // Steps back while the first byte dropped is a UTF-8 continuation byte, so no character is
  // split. The dots come on top of max_bytes.
  size_t cut = max_bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "...";
}

}  // namespace hr::packet
