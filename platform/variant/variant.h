// The platform's variant value and its conversion to text.
#pragma once

#include <cstdint>
#include <variant>

#include "platform/text/text.h"

namespace hr {

struct VarEmpty {
  bool operator==(const VarEmpty&) const = default;
};
struct VarNull {
  bool operator==(const VarNull&) const = default;
};

using Variant = std::variant<VarEmpty, VarNull, bool, int32_t, int64_t, double, String>;

// The platform's rules: empty gives empty text, integers their decimal text,
// floating-point numbers FloatToStr, Booleans "True" or "False", text unchanged.
// A null value raises EConvertError.
String VarToStr(const Variant& value);

// The platform's general floating-point format with 15 significant digits:
// 2.5 gives "2.5", 1/3 "0.333333333333333", 1e20 "1E20", 1.5e-7 "1.5E-7".
String FloatToStr(double value);

// The same text in ASCII, written to out, which has room for kFloatChars
// characters; answers the end of what was written. For writers of many values.
inline constexpr size_t kFloatChars = 32;
char* FloatToChars(double value, char* out);

}  // namespace hr
