// Translated labels for the client's language: from the language table, else
// from the server, which then extends the table.
#pragma once

#include "client/hr_web_service_client.h"

namespace hr {

// text becomes the label of code in the client's LanguageIndex. A label the
// table lacks is asked of the server (when the client can connect) and added to
// the table; without a connection text is the code itself.
void GetLabel(THRWebServiceClient& client, const String& code, String& text);

}  // namespace hr
