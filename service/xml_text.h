// Escaping of text written into the XML the service produces.
#pragma once

#include <string>
#include <string_view>

namespace hr {

enum class XmlPlace { kText, kAttribute };

// Appends UTF-8 text as XML character data or as an attribute value in double
// quotes. Markup characters become entities, and CR (and in an attribute LF
// and TAB too) a character reference, so a reader gets them back as they were;
// other control characters, which XML cannot carry, become U+FFFD. With
// ascii_only every character outside ASCII is written as a numeric character
// reference, so the result reads the same in any ASCII-based code page.
// Invalid UTF-8 becomes U+FFFD.
void AppendXmlEscaped(std::string& out, std::string_view utf8, XmlPlace place,
                      bool ascii_only = false);

// At least the bytes AppendXmlEscaped appends for the text as character data
// (XmlPlace::kText), counted at little cost.
size_t XmlEscapedSizeBound(std::string_view utf8);

// UTF-8 text made into an XML name (without namespaces): each character that
// cannot stand in a name, a colon and invalid UTF-8 become "_", and a "_" goes
// before a first character that cannot begin one. Letters of any script stay.
std::string XmlName(std::string_view utf8);

}  // namespace hr
