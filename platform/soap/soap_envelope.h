// The request document of a call, as it goes on the wire.
#pragma once

#include <string>
#include <string_view>

#include "platform/soap/soap_call.h"

namespace hr {

// A SOAP 1.1 envelope in UTF-8 with its XML declaration. The body holds one
// element named after the operation in the default namespace name_space (taken
// as plain text: it need not be a URI) and one child per parameter, in order,
// named as the parameter. No encoding style, no type attributes.
std::string BuildSoapRequest(std::string_view name_space, const TSoapCall& call);

// utf8 appended as XML character data: markup characters as entities, CR and
// the other control characters (but tab and LF) as character references, so
// the receiving parser gives back exactly this text. In an attribute value the
// double quote is escaped too.
void AppendXmlText(std::string& out, std::string_view utf8, bool attribute = false);

}  // namespace hr
