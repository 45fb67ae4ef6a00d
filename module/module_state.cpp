/*
 * Defines the process-wide state that each report load reads or replaces.
 */
#include "module/module_state.h"

namespace hr {

THRWebServiceClient* ReportClient = nullptr;
int32_t ReportId = 0;
TCell* ReportCell = nullptr;

}  // namespace hr
