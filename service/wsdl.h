// The service's description: WSDL 1.1, document/literal with wrapped
// parameters, SOAP 1.1 over HTTP, service "HRWebService", port
// "HRWebServiceSoap".
#pragma once

#include <string>
#include <string_view>

namespace hr {

// address is where the port is reached (soap:address location).
std::string ServiceWsdl(std::string_view address);

}  // namespace hr
