/*
 * Both functions ignore their arguments and keep no state, so repeated or unpaired calls succeed.
 */
#include "platform/com/inproc_server.h"

namespace hr {

HRESULT RegisterInprocServer(REFCLSID, StringView) { return S_OK; }

HRESULT UnregisterInprocServer(REFCLSID) { return S_OK; }

}  // namespace hr
