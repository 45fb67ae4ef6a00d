// Names the connection needs when it builds a service binding: a fresh name
// for each transport, and the service address with its host as a numeric IPv4
// address.
#pragma once

#include "platform/text/text.h"

namespace hr {

// Decimal digits only: the local date (year, two-digit month, two-digit day),
// then hour, minute, second and millisecond without leading zeros, then 31
// random digits. Differs from call to call.
String NewRequestId();

// address becomes host's first IPv4 address in dotted form and the answer is
// true; when the name does not resolve, address holds host and the answer is
// false.
bool ResolveHostIP(const AnsiString& host, String& address);

// result is the upper-cased address with its host replaced by the dotted IPv4
// address (scheme, port and path kept, upper-cased); when the host does not
// resolve, result is address exactly as given.
void UrlHostToIP(const String& address, String& result);

}  // namespace hr
