// Loading a report by number into ReportCell.
#pragma once

#include <cstdint>

namespace hr {

// Called by SetRptID after ReportId is stored and ResetReportCell has run.
void LoadReport(int32_t report_id);

}  // namespace hr
