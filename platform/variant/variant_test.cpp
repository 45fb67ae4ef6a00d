#include "platform/variant/variant.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/failure/failure.h"

namespace hr {
namespace {

TEST(Variant, FloatToStrGeneralFormat) {
  struct Case {
    double value;
    const char16_t* text;
  } cases[] = {
      {2.5, u"2.5"},          {1.0 / 3, u"0.333333333333333"}, {1e20, u"1E20"},
      {0, u"0"},              {-2, u"-2"},                     {100, u"100"},
      {1e14, u"100000000000000"}, {1e15, u"1E15"},           {0.0001, u"0.0001"},
      {0.00001, u"0.00001"},  {1.5e-7, u"1.5E-7"},             {-0.125, u"-0.125"},
      {123456.789, u"123456.789"}, {2.0 / 3, u"0.666666666666667"},
      {1.7976931348623157e308, u"1.79769313486232E308"}, {-5e-324, u"-4.94065645841247E-324"},
      {123456789012345678.0, u"1.23456789012346E17"}, {999999999999999.9, u"1E15"},
      {0.1 + 0.2, u"0.3"}, {-1e-5, u"-0.00001"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value), c.text) << c.value;
}

// Every value is rounded to 15 significant digits as printf rounds it, the
// short decimals found quickly as well as the rest: both texts read back as
// the same double, which two different decimals of 15 digits never do. The
// values are random bits (every exponent), short decimals, the doubles
// either side of them, and whole numbers of every size.
TEST(Variant, FloatToCharsRoundsAsPrintf) {
  std::mt19937_64 random(7);
  auto check = [](double value) {
    if (!std::isfinite(value)) return;
    char text[kFloatChars + 1];
    *FloatToChars(value, text) = '\0';
    char reference[40];
    std::snprintf(reference, sizeof reference, "%.14e", value);
    ASSERT_EQ(std::strtod(text, nullptr), std::strtod(reference, nullptr)) << text << " " << reference;
  };
  for (int i = 0; i < 30000; ++i) {
    check(std::bit_cast<double>(random()));
    const double decimal = static_cast<double>(static_cast<int64_t>(random() % 2000000000001) - 1000000000000) /
                           std::pow(10.0, static_cast<double>(random() % 12));
    check(decimal);
    check(std::nextafter(decimal, 0.0));
    check(std::nextafter(decimal, 1e300));
    check(static_cast<double>(static_cast<int64_t>(random() >> (random() % 64))));
  }
}

TEST(Variant, ToTextByType) {
  EXPECT_EQ(VarToStr(VarEmpty{}), u"");
  EXPECT_EQ(VarToStr(int32_t{-7}), u"-7");
  EXPECT_EQ(VarToStr(int64_t{1} << 40), u"1099511627776");
  EXPECT_EQ(VarToStr(2.5), u"2.5");
  EXPECT_EQ(VarToStr(String(u"提示")), u"提示");
  EXPECT_EQ(VarToStr(true), u"True");
  EXPECT_THROW(VarToStr(VarNull{}), EConvertError);
}

}  // namespace
}  // namespace hr
