// The exported functions: the module's C boundary. Every failure leaves as
// HRModuleError with the failure's message text (on Windows as the structured
// exception that carries it); text leaves as a new BSTR.
#include <exception>

#include "module/include/hrreport_module.h"
#include "module/module_state.h"
#include "module/report_loading.h"
#include "module/template_session.h"
#include "platform/boundary/boundary.h"
#include "platform/com/com.h"
#include "platform/failure/failure.h"

namespace hr {
namespace {

template <class Call>
auto Guarded(Call call) -> decltype(call()) {
  // GuardExport hands the failure to the host as the platform wants it
  // (platform/boundary/boundary.h): on Windows no C++ exception leaves here.
  return GuardExport([&]() -> decltype(call()) {
    try {
      return call();
    } catch (const std::exception& e) {
      throw HRModuleError(ToUtf8(MessageOf(e)));
    } catch (...) {
      throw HRModuleError("unknown failure");
    }
  });
}

// Stores text in the caller's variable as a new BSTR and frees what it held.
void StoreText(BSTR* target, const String& text) {
  if (!target) throw Exception(String(u"No variable for the result was given."));
  BSTR fresh = text.empty() ? nullptr : AllocBStr(text);
  BSTR previous = *target;
  *target = fresh;
  SysFreeString(previous);
}

}  // namespace
}  // namespace hr

using hr::BSTR;

extern "C" {

void HR_STDCALL SetHRWebServiceClient(hr::THRWebServiceClient* client) { hr::ReportClient = client; }

void HR_STDCALL SetRptID(int32_t report_id) {
  hr::Guarded([report_id] {
    hr::ReportId = report_id;
    hr::LoadReport(report_id);
  });
}

void HR_STDCALL GetCellNote(BSTR* result, int32_t col, int32_t row) {
  hr::Guarded([=] { hr::StoreText(result, hr::CellNote(col, row)); });
}

void HR_STDCALL GetCellString(BSTR* result, int32_t col, int32_t row) {
  hr::Guarded([=] { hr::StoreText(result, hr::CellString(col, row)); });
}

void HR_STDCALL GetUserString(BSTR* result, uint16_t index) {
  hr::Guarded([=] { hr::StoreText(result, hr::UserString(index)); });
}

int64_t HR_STDCALL GetUserDouble(uint16_t index) {
  return hr::Guarded([=] { return hr::UserDouble(index); });
}

}  // extern "C"
