// Builds without libxlsxwriter (the Windows one, where it is not built for the
// target): the other formats remain.
#include "host/sheet_export.h"
#include "platform/failure/failure.h"

namespace hr::host {

void WriteSheetXlsx(const Sheet&, const String&) {
  throw Exception(std::string_view("this build of hrreport cannot write XLSX; export as html or csv"));
}

}  // namespace hr::host
