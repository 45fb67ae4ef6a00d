// The automation value types: GUID text, BSTR layout, VARIANT ownership and
// conversion to the platform's Variant.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/com/com.h"

namespace hr {
namespace {

constexpr GUID kCell{0xDD44C0EA, 0xB2CF, 0x11D1, {0x8D, 0xD3, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

TEST(GuidTest, RegistryFormRoundTrips) {
  EXPECT_EQ(GUIDToString(kCell), u"{DD44C0EA-B2CF-11D1-8DD3-444553540000}");
  // Parsing accepts lower-case digits, while GUIDToString writes capitals.
  EXPECT_EQ(StringToGUID(u"{dd44c0ea-b2cf-11d1-8dd3-444553540000}"), kCell);
  EXPECT_EQ(StringToGUID(GUIDToString(IID_IPersistStreamInit)), IID_IPersistStreamInit);
}

TEST(GuidTest, RejectsAnythingButTheRegistryForm) {
  // In order: empty, no braces, one digit short, one digit too many, a hyphen one place late, a
  // letter that is no hex digit, and round brackets.
  for (const char* bad : {"", "DD44C0EA-B2CF-11D1-8DD3-444553540000",
                          "{DD44C0EA-B2CF-11D1-8DD3-44455354000}", "{DD44C0EA-B2CF-11D1-8DD3-4445535400000}",
                          "{DD44C0EAB-2CF-11D1-8DD3-444553540000}", "{DD44C0EA-B2CF-11D1-8DD3-44455354000G}",
                          "(DD44C0EA-B2CF-11D1-8DD3-444553540000)"}) {
    EXPECT_FALSE(TryStringToGUID(std::string_view(bad))) << bad;
  }
  try {
    StringToGUID(u"{nope}");
    FAIL();
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), CO_E_CLASSSTRING);
  }
}

TEST(BstrTest, LengthPrefixCountsBytesAndATerminatorFollows) {
  // The embedded zero shows that the length comes from the prefix and not from a search for the
  // terminator: 5 characters give a prefix of 10.
  BSTR s = SysAllocStringLen(u"abc\0d", 5);
  ASSERT_NE(s, nullptr);
  uint32_t prefix;
  std::memcpy(&prefix, reinterpret_cast<char*>(s) - 4, 4);
  EXPECT_EQ(prefix, 10u);
  EXPECT_EQ(SysStringLen(s), 5u);
  EXPECT_EQ(SysStringByteLen(s), 10u);
  EXPECT_EQ(s[5], 0);
  EXPECT_EQ(BStrView(s), StringView(u"abc\0d", 5));
  SysFreeString(s);

  BSTR empty = SysAllocString(u"");
  ASSERT_NE(empty, nullptr);  // a valid empty BSTR, not null
  EXPECT_EQ(SysStringLen(empty), 0u);
  SysFreeString(empty);

  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(BStrView(nullptr), u"");
  SysFreeString(nullptr);
  // 0xFFFFFFFF characters need 8589934590 bytes, more than the 32-bit prefix can hold.
  EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
}

TEST(WideStringTest, EmptyTextIsANullBstr) {
  // Unlike SysAllocString, which makes a valid empty BSTR, WideString holds empty text as null.
  EXPECT_EQ(WideString(u"").c_bstr(), nullptr);
  WideString text(u"x\u00e9");
  ASSERT_NE(text.c_bstr(), nullptr);
  EXPECT_EQ(text.ToString(), u"x\u00e9");
  WideString copy = text;
  EXPECT_NE(copy.c_bstr(), text.c_bstr());
  EXPECT_EQ(copy.ToString(), text.ToString());
  // Detach empties copy, so raw is now the caller's to free; handing it to Attach gives it an
  // owner again.
  BSTR raw = copy.Detach();
  EXPECT_EQ(copy.c_bstr(), nullptr);
  EXPECT_EQ(WideString::Attach(raw).ToString(), u"x\u00e9");
}

TEST(VariantTest, CopyDuplicatesTextAndClearFreesIt) {
  OleVariant text = OleVariant::FromText(u"cell");
  OleVariant copy = text;
  ASSERT_EQ(copy->vt, VT_BSTR);
  // Different pointers show a deep copy: each variant owns and frees its own text, so clearing
  // copy below leaves text readable.
  EXPECT_NE(copy->bstrVal, text->bstrVal);
  EXPECT_EQ(BStrView(copy->bstrVal), u"cell");
  EXPECT_EQ(VariantClear(copy.get()), S_OK);
  EXPECT_EQ(copy->vt, VT_EMPTY);
  EXPECT_EQ(BStrView(text->bstrVal), u"cell");

  // A by-reference value owns nothing: clearing it leaves the target alone.
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_VARIANT | VT_BYREF;
  ref.pvarVal = text.get();
  EXPECT_EQ(VariantClear(&ref), S_OK);
  EXPECT_EQ(BStrView(text->bstrVal), u"cell");

  VARIANT bad;
  VariantInit(&bad);
  // A type tag that both VariantClear and VariantCopy must refuse.
  bad.vt = 0x7F;
  EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantCopy(copy.get(), &bad), DISP_E_BADVARTYPE);
}

TEST(VariantTest, ConvertsToThePlatformVariant) {
  double number = 2.5;
  OleVariant inner = OleVariant::FromText(u"t");
  OleVariant empty, null = OleVariant::Null(), i4 = OleVariant::FromInt(7),
                    r8 = OleVariant::FromDouble(0.5);
  VARIANT by_ref_number{}, by_ref_variant{}, null_text{}, i2{}, boolean{};
  by_ref_number.vt = VT_R8 | VT_BYREF;
  // number and inner must outlive the conversions, since the by-reference variants hold only their
  // addresses.
  by_ref_number.pdblVal = &number;
  by_ref_variant.vt = VT_VARIANT | VT_BYREF;
  by_ref_variant.pvarVal = inner.get();
  // bstrVal is still null from the zero initialisation, and a null BSTR must convert to an empty
  // String, not to VarNull.
  null_text.vt = VT_BSTR;
  i2.vt = VT_I2;
  // The lowest 16-bit value checks that the sign survives widening to int32_t.
  i2.iVal = -32768;
  boolean.vt = VT_BOOL;
  boolean.boolVal = VARIANT_TRUE;

  struct Case {
    const VARIANT* in;
    Variant out;
  } cases[] = {
      {empty.get(), VarEmpty{}},
      {null.get(), VarNull{}},
      {&i2, int32_t{-32768}},
      {i4.get(), int32_t{7}},
      {r8.get(), 0.5},
      {&boolean, true},
      {&null_text, String()},
      {&by_ref_number, 2.5},
      {&by_ref_variant, String(u"t")},
  };
  for (const Case& c : cases) EXPECT_EQ(VariantToHr(*c.in), c.out) << c.in->vt;

  VARIANT date{};
  // VT_DATE is a valid automation type but has no conversion here, so it must raise instead of
  // passing as a plain number.
  date.vt = VT_DATE;
  EXPECT_THROW(VariantToHr(date), EConvertError);
}

TEST(HResultTest, KnownCodesHaveTheSystemMessage) {
  EXPECT_EQ(HResultMessage(REGDB_E_CLASSNOTREG), u"Class not registered.");
  EXPECT_EQ(HResultMessage(DISP_E_MEMBERNOTFOUND), u"Member not found.");
  // A code without a known message falls back to its value in hex.
  EXPECT_EQ(HResultMessage(MakeHResult(0x80041234)), u"Error 0x80041234");
  EXPECT_EQ(EOleSysError(E_NOINTERFACE).Message(), u"No such interface supported.");
}

}  // namespace
}  // namespace hr
