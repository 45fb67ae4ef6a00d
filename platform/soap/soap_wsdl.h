// Reading a port's address out of a WSDL 1.1 service description.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text/text.h"

namespace hr {

// The largest description read; a larger one is refused unread.
inline constexpr int64_t kMaxServiceDescriptionBytes = int64_t{16} << 20;

// An absolute http:// or https:// address with a host, and nothing in it that
// is not part of a URL (spaces, control characters).
bool IsHttpAddress(std::string_view url);

// The location of the SOAP 1.1 address (soap:address) of the port of that name
// in the service of that name. Elements are matched by namespace URI, whatever
// their prefixes. description is parsed in place; where names it in messages.
// Throws ESOAPError for a document that is not well-formed XML, declares a
// document type, is no WSDL 1.1 description, or lacks the service, the port or
// an http(s) address for it.
String DescribedPortAddress(std::string description, std::string_view where, const String& service,
                            const String& port);

}  // namespace hr
