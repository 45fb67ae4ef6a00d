// Turning a configured client into a usable one: the SOAP binding, its proof
// by a first call, and connecting on demand.
#pragma once

#include <memory>

#include "client/hr_web_service_client.h"

namespace hr {

// A new counted reference to the client's bound service (empty when unbound).
std::shared_ptr<HRWebServiceSoap> GetService(THRWebServiceClient& client);

// Builds a new binding for WebServiceURL with the HTTP credentials given and
// proves it with GetApplicationId; Connected tells the outcome. Reports a
// missing address in a message box and nothing when the server cannot be
// reached. Only a failure of the database-kind query (GetIsOracle) reaches the
// caller.
void Connect(THRWebServiceClient& client, const String& user_name, const String& password);

// True when the client may be used for a call, connecting on demand with
// empty credentials. A client whose Tag is 100 is never connected.
bool CheckConnected(THRWebServiceClient& client);

// Converts a colour given as text: a colour constant name of the platform's
// table ("clRed"), or a decimal or hexadecimal ("$FF", "0xFF") number. Answers
// false for anything else.
bool IdentToColor(StringView text, TColor& color);

}  // namespace hr
