#include "platform/variant/variant.h"

#include <gtest/gtest.h>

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
