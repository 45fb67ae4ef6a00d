// Loading a report by number into ReportCell.
#pragma once

#include <cstdint>

namespace hr {

// Called by SetRptID after ReportId is stored. Runs ResetReportCell once the
// report's row is asked for, so every failure from then on leaves an empty
// control; a report the server has no row for raises "report N does not
// exist" before that, writing no file and keeping the template opened last.
void LoadReport(int32_t report_id);

}  // namespace hr
