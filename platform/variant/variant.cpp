#include "platform/variant/variant.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/failure/failure.h"

namespace hr {

String FloatToStr(double value) {
  if (std::isnan(value)) return u"NAN";
  if (std::isinf(value)) return value < 0 ? u"-INF" : u"INF";
  if (value == 0) return u"0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", value);  // -d.dddddddddddddde+XX
  std::string text(buf);
  size_t e = text.find('e');
  int exponent = std::atoi(text.c_str() + e + 1);
  bool negative = text[0] == '-';
  std::string digits;
  for (size_t i = negative ? 1 : 0; i < e; ++i)
    if (text[i] != '.') digits += text[i];
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  if (exponent + 1 <= 15 && std::fabs(value) >= 1e-5) {
    if (exponent < 0) {
      out += "0.";
      out.append(static_cast<size_t>(-exponent - 1), '0');
      out += digits;
    } else {
      size_t whole = static_cast<size_t>(exponent) + 1;
      if (digits.size() <= whole) {
        out += digits;
        out.append(whole - digits.size(), '0');
      } else {
        out += digits.substr(0, whole);
        out += '.';
        out += digits.substr(whole);
      }
    }
  } else {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += "E" + std::to_string(exponent);
  }
  return String(out.begin(), out.end());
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
