// The module's process-wide state, empty when the module is loaded.
#pragma once

#include <cstdint>

namespace hr {

class THRWebServiceClient;
class TCell;

// The host's client object, exactly as the host passed it; not owned.
extern THRWebServiceClient* ReportClient;
// The report number of the last SetRptID.
extern int32_t ReportId;
// The control holding the template opened last, owned; replaced by every
// SetRptID and deliberately not freed when the module is unloaded.
extern TCell* ReportCell;

}  // namespace hr
