// The system's two kinds of text.
//
// String holds UTF-16 text, the system's own. AnsiString holds 8-bit text in the
// ANSI code page: what the cipher, the base64 framing and files written in the
// default encoding work on. On Linux the ANSI code page is the one
// HR_ANSI_CODEPAGE names (an iconv name), else the character set of the
// process's locale; on Windows it is the system's own (CP_ACP) and
// HR_ANSI_CODEPAGE is not read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hr {

using String = std::u16string;
using StringView = std::u16string_view;
using AnsiString = std::string;

// UTF-8 <-> UTF-16. Invalid input is replaced with U+FFFD (from UTF-8) or "?"
// (an unpaired surrogate to UTF-8); nothing else of the text is lost.
std::string ToUtf8(StringView text);
String FromUtf8(std::string_view text);

// UTF-16 <-> the ANSI code page. A character the code page cannot hold becomes
// "?"; a byte sequence that is not valid in it becomes U+FFFD.
AnsiString ToAnsi(StringView text);
String FromAnsi(std::string_view text);

// The name of the ANSI code page in use: the iconv name on Linux, "CP" and the
// code page's number on Windows ("CP1252", "CP936").
const std::string& AnsiCodePage();
// Forgets the cached code page so the next conversion reads the setting again.
// For tests that change HR_ANSI_CODEPAGE; nothing to forget on Windows.
void ResetAnsiCodePage();

// Text in the given encoding to UTF-16 (used for files with a known encoding:
// "UTF-8", "UTF-16LE", "UTF-16BE"; also a name AnsiCodePage() gives).
String Decode(std::string_view bytes, const char* encoding);

// Whether every character of text is ASCII (below 128).
bool IsAsciiText(StringView text);

// UTF-8 text made safe to show on a terminal or in a log line: every control
// character is written out as an escape, so text from a server can neither
// move the cursor nor retitle or clear the terminal. C0 controls and DEL
// become "\x1b" and the like, C1 controls "\u009b" and the like; nothing else
// changes.
std::string EscapeControlChars(std::string_view utf8);

// Whether bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing
// past U+10FFFF): the text that FromUtf8 and ToUtf8 give back unchanged.
bool IsUtf8(std::string_view bytes);

// Decimal text of an integer.
String IntToStr(int64_t value);

// Characters of code 32 and below removed at both ends (the platform's Trim).
String Trim(StringView text);
std::string_view Trim(std::string_view text);

// Upper-casing of ASCII letters and of the other letters the C++ runtime knows.
String UpperCase(StringView text);
String LowerCase(StringView text);

// Every occurrence of what replaced by with; ignore_case compares case-blind.
String ReplaceAll(StringView text, StringView what, StringView with,
                  bool ignore_case = false);

}  // namespace hr
