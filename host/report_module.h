// The report module as the host loads it: the library found at run time and
// its six exports, with failures turned into hr::Exception and BSTR results
// into UTF-8 text.
#pragma once

#include <cstdint>
#include <string>

#include "module/include/hrreport_module.h"
#include "platform/dynlib/dynlib.h"

namespace hr::host {

class ReportModule {
 public:
  explicit ReportModule(const String& path);

  void SetClient(THRWebServiceClient* client);
  void SetRptID(int32_t report_id);
  std::string CellString(int32_t col, int32_t row);
  std::string CellNote(int32_t col, int32_t row);
  std::string UserString(int32_t index);
  int64_t UserDouble(int32_t index);

 private:
  // Never unloaded: the module keeps its last control until the process ends.
  const DynamicLibrary& library_;
  SetHRWebServiceClientProc set_client_;
  SetRptIDProc set_rpt_id_;
  GetCellNoteProc get_cell_note_;
  GetCellStringProc get_cell_string_;
  GetUserStringProc get_user_string_;
  GetUserDoubleProc get_user_double_;
};

// The module installed with this program, else the one built beside it.
String DefaultModulePath();

}  // namespace hr::host
