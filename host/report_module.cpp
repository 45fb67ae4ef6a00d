#include "host/report_module.h"

#include <vector>

#include "platform/boundary/boundary.h"
#include "platform/fs/fs.h"

namespace hr::host {

namespace {

template <class Proc>
Proc Find(const DynamicLibrary& library, const char* name) {
  return reinterpret_cast<Proc>(library.Symbol(name));
}

// A library loaded for the rest of the process, still reachable at its end.
const DynamicLibrary& KeepLoaded(const String& path) {
  static auto* kept = new std::vector<DynamicLibrary*>;
  kept->push_back(new DynamicLibrary(path));
  return *kept->back();
}

// Takes a BSTR result over: its text as UTF-8, the BSTR freed.
class BStrResult {
 public:
  BStrResult() = default;
  ~BStrResult() { SysFreeString(value_); }
  BStrResult(const BStrResult&) = delete;
  BStrResult& operator=(const BStrResult&) = delete;
  BSTR* Address() { return &value_; }
  std::string Utf8() const { return ToUtf8(BStrView(value_)); }

 private:
  BSTR value_ = nullptr;
};

}  // namespace

ReportModule::ReportModule(const String& path)
    : library_(KeepLoaded(path)),
      set_client_(Find<SetHRWebServiceClientProc>(library_, "SetHRWebServiceClient")),
      set_rpt_id_(Find<SetRptIDProc>(library_, "SetRptID")),
      get_cell_note_(Find<GetCellNoteProc>(library_, "GetCellNote")),
      get_cell_string_(Find<GetCellStringProc>(library_, "GetCellString")),
      get_user_string_(Find<GetUserStringProc>(library_, "GetUserString")),
      get_user_double_(Find<GetUserDoubleProc>(library_, "GetUserDouble")) {}

void ReportModule::SetClient(THRWebServiceClient* client) {
  CallExport([&] { set_client_(client); });
}

void ReportModule::SetRptID(int32_t report_id) {
  CallExport([&] { set_rpt_id_(report_id); });
}

std::string ReportModule::CellString(int32_t col, int32_t row) {
  BStrResult text;
  CallExport([&] { get_cell_string_(text.Address(), col, row); });
  return text.Utf8();
}

std::string ReportModule::CellNote(int32_t col, int32_t row) {
  BStrResult text;
  CallExport([&] { get_cell_note_(text.Address(), col, row); });
  return text.Utf8();
}

std::string ReportModule::UserString(int32_t index) {
  BStrResult text;
  CallExport([&] { get_user_string_(text.Address(), static_cast<uint16_t>(index)); });
  return text.Utf8();
}

int64_t ReportModule::UserDouble(int32_t index) {
  return CallExport([&] { return get_user_double_(static_cast<uint16_t>(index)); });
}

String DefaultModulePath() {
  String installed = ThisBinaryFolder() + FromUtf8(HR_MODULE_INSTALLED_PATH);
  if (FileExists(installed)) return installed;
  return FromUtf8(HR_MODULE_DEFAULT_PATH);
}

}  // namespace hr::host
