/*
 * Turns colour text into the platform's 32-bit colour number. IdentToColor first looks the text up
 * in kColors without regard to case, and only when no name matches does it hand the text to
 * ParseInteger. Both routes write the result only on success, so a caller's colour survives text
 * that is neither. Surrounding blanks are not removed here, so the caller has to trim.
 */
#include <charconv>

#include "client/connection.h"

namespace hr {

namespace {

struct NamedColor {
  const char16_t* name;
  // Unsigned so that the system colours fit; IdentToColor casts to the signed TColor, which makes
  // clWindow, 0xFF000005, come out as -16777211.
  uint32_t value;
};

// The platform's colour constants: RGB values stored as 0x00BBGGRR, system
// colours as 0xFF000000 plus the system colour index.
constexpr NamedColor kColors[] = {
    {u"clBlack", 0x000000},        {u"clMaroon", 0x000080},     {u"clGreen", 0x008000},
    {u"clOlive", 0x008080},        {u"clNavy", 0x800000},       {u"clPurple", 0x800080},
    {u"clTeal", 0x808000},         {u"clGray", 0x808080},       {u"clSilver", 0xC0C0C0},
    {u"clRed", 0x0000FF},          {u"clLime", 0x00FF00},       {u"clYellow", 0x00FFFF},
    {u"clBlue", 0xFF0000},         {u"clFuchsia", 0xFF00FF},    {u"clAqua", 0xFFFF00},
    {u"clLtGray", 0xC0C0C0},       {u"clDkGray", 0x808080},     {u"clWhite", 0xFFFFFF},
    {u"clMoneyGreen", 0xC0DCC0},   {u"clSkyBlue", 0xF0CAA6},    {u"clCream", 0xF0FBFF},
    {u"clMedGray", 0xA4A0A0},      {u"clNone", 0x1FFFFFFF},     {u"clDefault", 0x20000000},
    {u"clScrollBar", 0xFF000000},  {u"clBackground", 0xFF000001}, {u"clActiveCaption", 0xFF000002},
    {u"clInactiveCaption", 0xFF000003}, {u"clMenu", 0xFF000004}, {u"clWindow", 0xFF000005},
    {u"clWindowFrame", 0xFF000006}, {u"clMenuText", 0xFF000007}, {u"clWindowText", 0xFF000008},
    {u"clCaptionText", 0xFF000009}, {u"clActiveBorder", 0xFF00000A}, {u"clInactiveBorder", 0xFF00000B},
    {u"clAppWorkSpace", 0xFF00000C}, {u"clHighlight", 0xFF00000D}, {u"clHighlightText", 0xFF00000E},
    {u"clBtnFace", 0xFF00000F},    {u"clBtnShadow", 0xFF000010}, {u"clGrayText", 0xFF000011},
    {u"clBtnText", 0xFF000012},    {u"clInactiveCaptionText", 0xFF000013},
    {u"clBtnHighlight", 0xFF000014}, {u"cl3DDkShadow", 0xFF000015}, {u"cl3DLight", 0xFF000016},
    {u"clInfoText", 0xFF000017},   {u"clInfoBk", 0xFF000018},   {u"clHotLight", 0xFF00001A},
    {u"clGradientActiveCaption", 0xFF00001B}, {u"clGradientInactiveCaption", 0xFF00001C},
    {u"clMenuHighlight", 0xFF00001D}, {u"clMenuBar", 0xFF00001E},
};

// The platform's integer syntax: optional sign, decimal digits, or "$" / "0x"
// followed by hexadecimal digits (taken as 32 bits).
bool ParseInteger(StringView text, int32_t& value) {
  std::string s;
  for (char16_t c : text) {
    // Refused rather than narrowed: the cast to char would drop the high bits and could turn
    // another character into a digit.
    if (c >= 0x80) return false;
    s += static_cast<char>(c);
  }
  bool negative = false;
  size_t i = 0;
  // The sign is consumed here because from_chars accepts none for an unsigned type; a second sign
  // therefore fails there.
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Catches text without digits: empty text, a lone sign, "$" or "0x".
  if (i == s.size()) return false;
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(s.data() + i, s.data() + s.size(), magnitude, base);
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  if (base == 16) {
    if (magnitude > 0xFFFFFFFFu) return false;
    uint32_t bits = static_cast<uint32_t>(magnitude);
    // Hex digits are a bit pattern, so "$FFFFFFFF" gives -1, and "-$1" wraps round to the same
    // value.
    value = static_cast<int32_t>(negative ? 0u - bits : bits);
    return true;
  }
  // The negative range reaches one further: -2147483648 is accepted, 2147483648 is not.
  if (magnitude > (negative ? 2147483648u : 2147483647u)) return false;
  value = negative ? static_cast<int32_t>(0 - static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
  return true;
}

}  // namespace

bool IdentToColor(StringView text, TColor& color) {
  String upper = UpperCase(text);
  for (const NamedColor& c : kColors) {
    if (UpperCase(c.name) == upper) {
      color = static_cast<TColor>(c.value);
      return true;
    }
  }
  return ParseInteger(text, color);
}

}  // namespace hr
