#include "platform/variant/variant.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>

#include "platform/failure/failure.h"

namespace hr {

namespace {

// Most numbers in a result are short decimals (amounts, rates, whole
// numbers): value is m / 10^k for a whole m of at most 15 digits and a small
// k when that division gives back value itself. Then m's digits are value
// rounded to 15 significant digits: a decimal that reads back as a normal
// double differs from it by at most 2^-53 of its size, far less than half a
// unit of the 15th digit. Found this way, they cost a few multiplications
// instead of an exact rounding; false where value is no such decimal.
bool ShortDecimalDigits(double value, char* digits, size_t& count, int& exponent) {
  constexpr double kScales[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
  if (!(std::fabs(value) >= std::numeric_limits<double>::min())) return false;
  for (int k = 0; k < static_cast<int>(std::size(kScales)); ++k) {
    const double whole = std::nearbyint(std::fabs(value) * kScales[k]);
    if (whole >= 1e15) return false;
    if (whole / kScales[k] != std::fabs(value)) continue;
    count = static_cast<size_t>(std::to_chars(digits, digits + 16, static_cast<int64_t>(whole)).ptr - digits);
    exponent = static_cast<int>(count) - 1 - k;
    return true;
  }
  return false;
}

}  // namespace

char* FloatToChars(double value, char* out) {
  auto put = [&out](std::string_view text) { out = std::copy(text.begin(), text.end(), out); };
  if (std::isnan(value)) return put("NAN"), out;
  if (std::isinf(value)) return put(value < 0 ? "-INF" : "INF"), out;
  if (value == 0) return put("0"), out;
  // The digits of value rounded to 15 significant ones, and its exponent.
  char digits[kFloatChars];
  size_t count = 0;
  int exponent = 0;
  const bool negative = value < 0;
  if (!ShortDecimalDigits(value, digits, count, exponent)) {
    // -d.dddddddddddddde+XX, as printf's "%.14e" writes it.
    char buf[kFloatChars];
    const char* end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14).ptr;
    const char* e = std::find(static_cast<const char*>(buf), end, 'e');
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
    for (const char* p = buf + (negative ? 1 : 0); p < e; ++p)
      if (*p != '.') digits[count++] = *p;
  }
  while (count > 1 && digits[count - 1] == '0') --count;
  const std::string_view all(digits, count);

  if (negative) *out++ = '-';
  if (exponent + 1 <= 15 && std::fabs(value) >= 1e-5) {
    if (exponent < 0) {
      put("0.");
      out = std::fill_n(out, -exponent - 1, '0');
      put(all);
    } else {
      const auto whole = static_cast<size_t>(exponent) + 1;
      if (count <= whole) {
        put(all);
        out = std::fill_n(out, whole - count, '0');
      } else {
        put(all.substr(0, whole));
        *out++ = '.';
        put(all.substr(whole));
      }
    }
  } else {
    *out++ = digits[0];
    if (count > 1) {
      *out++ = '.';
      put(all.substr(1));
    }
    *out++ = 'E';
    out = std::to_chars(out, out + 8, exponent).ptr;
  }
  return out;
}

String FloatToStr(double value) {
  char buf[kFloatChars];
  const char* end = FloatToChars(value, buf);
  return String(static_cast<const char*>(buf), end);
}

String VarToStr(const Variant& value) {
  struct Visitor {
    String operator()(const VarEmpty&) const { return String(); }
    String operator()(const VarNull&) const {
      throw EConvertError(String(u"Could not convert variant of type (Null) into type (String)"));
    }
    String operator()(bool b) const { return b ? u"True" : u"False"; }
    String operator()(int32_t i) const { return IntToStr(i); }
    String operator()(int64_t i) const { return IntToStr(i); }
    String operator()(double d) const { return FloatToStr(d); }
    String operator()(const String& s) const { return s; }
  };
  return std::visit(Visitor{}, value);
}

}  // namespace hr
