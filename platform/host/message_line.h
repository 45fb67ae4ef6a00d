// A message box as one line of UTF-8 text: "caption: text", line breaks made
// blanks and every other control character escaped (EscapeControlChars). For
// the platforms' default services, which write boxes to stderr.
#pragma once

#include <string>

#include "platform/text/text.h"

namespace hr {

std::string MessageBoxLine(const String& text, const String& caption);

}  // namespace hr
