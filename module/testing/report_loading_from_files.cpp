// For the test build of the module only: report N's template is the file
// "N.cll" in the temporary directory, so a test host can drive every export
// before the module can fetch reports from a server.
#include "module/report_loading.h"
#include "module/template_session.h"
#include "platform/fs/fs.h"

namespace hr {

void LoadReport(int32_t report_id) {
  String dir = SystemTempPath();
  if (!dir.empty() && dir.back() != kPathDelim) dir += kPathDelim;
  ResetReportCell();
  OpenTemplate(dir + IntToStr(report_id) + u".cll");
}

}  // namespace hr
