#include "module/report_loading.h"

#include "platform/failure/failure.h"

namespace hr {

// TODO(report loading): fetch the report's row from RPT_MANAGER with OpenSQL
// of ReportClient, save its template into the temporary directory under the
// trimmed report name and ".cll", and hand that path to OpenTemplate. Until
// the client can run queries, loading fails after the fresh control is made.
void LoadReport(int32_t) { throw Exception(String(u"Report loading is not available yet.")); }

}  // namespace hr
