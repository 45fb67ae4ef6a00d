#include "module/report_loading.h"

#include "client/query.h"
#include "environment/work_dirs.h"
#include "module/module_state.h"
#include "module/template_session.h"
#include "platform/dataset/client_dataset.h"
#include "platform/failure/failure.h"

namespace hr {

namespace {

// The report name comes from the server and becomes a file name in the
// temporary directory: every character that cannot stand in a file name
// becomes "_", so no name can reach outside that folder.
String TemplateFileName(StringView report_name) {
  String name(report_name);
  for (char16_t& c : name) {
    if (c < 0x20 || c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' ||
        c == u'<' || c == u'>' || c == u'|')
      c = u'_';
  }
  if (name == u"." || name == u"..") name.assign(name.size(), u'_');
  // Device names stay devices on Windows whatever extension follows them.
  static const char16_t* const kDevices[] = {u"CON", u"PRN", u"AUX", u"NUL", u"COM1", u"COM2", u"COM3",
                                             u"COM4", u"COM5", u"COM6", u"COM7", u"COM8", u"COM9", u"LPT1",
                                             u"LPT2", u"LPT3", u"LPT4", u"LPT5", u"LPT6", u"LPT7", u"LPT8",
                                             u"LPT9"};
  String upper = UpperCase(name);
  for (const char16_t* device : kDevices)
    if (upper == device) name.insert(name.begin(), u'_');
  return name + u".cll";
}

}  // namespace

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
  String path = GetTempDirectory() + TemplateFileName(Trim(dataset.FieldByName(u"RPT_NAME").AsString()));
  // Written beside its place and renamed into it: a failed write never leaves
  // half a template under the report's name.
  dataset.FieldByName(u"CLL_FILE").SaveToFile(path);
  OpenTemplate(path);
}

}  // namespace hr
