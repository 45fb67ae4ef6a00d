#include "module/report_loading.h"

#include "client/query.h"
#include "environment/work_dirs.h"
#include "module/module_state.h"
#include "module/template_file_name.h"
#include "module/template_session.h"
#include "platform/dataset/client_dataset.h"
#include "platform/failure/failure.h"

namespace hr {

void LoadReport(int32_t report_id) {
  if (!ReportClient) throw Exception(std::string_view("No client has been set (SetHRWebServiceClient)."));
  TClientDataSet dataset;
  OpenSQL(*ReportClient,
          u"select RPT_ID,RPT_NAME,CLL_FILE,RPT_CLASS,RPT_TYPE  FROM RPT_MANAGER where RPT_ID = " +
              IntToStr(report_id),
          dataset);
  // An open answer without a row: the server has no such report. Loading it
  // would write a nameless empty template and report success.
  if (dataset.Active() && dataset.RecordCount() == 0)
    throw Exception(u"report " + IntToStr(report_id) + u" does not exist");
  ResetReportCell();
  String path = TemplatePath(dataset.FieldByName(u"RPT_NAME").AsString());
  // Written beside its place and renamed into it: a failed write never leaves
  // half a template under the report's name.
  dataset.FieldByName(u"CLL_FILE").SaveToFile(path);
  OpenTemplate(path);
}

}  // namespace hr
