// The value forms of a data packet's ROW attributes: checking and reading them
// during a load, and writing them back as text for the fields.
//
// Dates and times are kept as milliseconds counted from 1899-12-30 00:00, the
// day the platform's date-time values count from; a time of day alone counts
// from midnight.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hr::packet {

enum class ParseResult { kOk, kInvalid, kOutOfRange };

// Decimal integer, an optional "-" and digits only, within [min, max].
ParseResult ParseInteger(std::string_view text, int64_t min, int64_t max, int64_t& out);

// Decimal floating-point text with "." (an exponent allowed).
ParseResult ParseFloat(std::string_view text, double& out);

// "TRUE" or "FALSE" in any case, or "1" or "0".
bool ParseBoolean(std::string_view text, bool& out);

// [+-]digits[.digits] (the fraction's digits optional, at least one digit in all).
bool IsDecimal(std::string_view text);
// The decimal without sign "+", leading zeros, trailing zeros of the fraction
// and a bare ".": "+012.50" gives "12.5", "-0.0" gives "0". text must be IsDecimal.
std::string CanonicalDecimal(std::string_view text);
// The same in its parts, each where it lies in text: "-" or nothing, the whole
// part ("0" when it has no digit left) and the fraction (empty: no ".").
struct DecimalParts {
  std::string_view sign, whole, fraction;
};
DecimalParts CanonicalDecimalParts(std::string_view text);

// "yyyymmdd".
bool ParseDate(std::string_view text, int64_t& ms);
// "hh:nn:ssmmm" or "hh:nn:ss".
bool ParseTime(std::string_view text, int64_t& ms);
// "yyyymmddThh:nn:ssmmm" or "yyyymmddThh:nn:ss".
bool ParseDateTime(std::string_view text, int64_t& ms);

// "yyyy-mm-dd", "hh:nn:ss" and "yyyy-mm-dd hh:nn:ss"; milliseconds are not shown.
std::string FormatDate(int64_t ms);
std::string FormatTime(int64_t ms);
std::string FormatDateTime(int64_t ms);
// The same written to out, which has room for kDateTimeChars characters;
// they answer the end of what they wrote. For writers of many values.
inline constexpr size_t kDateTimeChars = 48;
char* FormatDate(int64_t ms, char* out);
char* FormatTime(int64_t ms, char* out);
char* FormatDateTime(int64_t ms, char* out);
// The platform's date-time number: whole days since 1899-12-30, the time of day
// as the fraction (for days before that, the fraction still counts forward:
// 1899-12-29 06:00 is -1.25).
double ToDateTimeValue(int64_t ms);

// Base64 as the decoder reads it: alphabet characters and white space, then at
// most two "=" that complete the last group of four. An unpadded last group of
// two or three characters is accepted. On failure bad_pos is the offending
// character (text.size() when the text ends too early).
bool IsBase64(std::string_view text, size_t& bad_pos);

// a and b equal when ASCII letters are compared without regard to case.
bool SameAscii(std::string_view a, std::string_view b);

// At most max_bytes of text for a message, cut before a UTF-8 character, with
// "..." when something was left off.
std::string Excerpt(std::string_view text, size_t max_bytes = 40);

}  // namespace hr::packet
