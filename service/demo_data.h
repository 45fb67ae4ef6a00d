// The demo database: a few report templates in the spreadsheet engine's
// ".cll" form, people, the user "demo", labels in two languages, colours and
// options. Writing it again refreshes those rows and leaves every other row.
#pragma once

#include <cstdint>
#include <string>

#include "service/store.h"

namespace hr {

inline constexpr const char* kDemoUser = "demo";
inline constexpr int32_t kDemoPerson = 1001;  // the demo user's A0188

// Report numbers of the demo templates.
inline constexpr int32_t kDemoRosterReport = 1;      // Chinese name
inline constexpr int32_t kDemoSalaryReport = 2;      // blanks around the name
inline constexpr int32_t kDemoDepartmentReport = 7;  // "<B>Name;Dept;Salary;</B>"
inline constexpr int32_t kDemoOpenListReport = 8;    // last item without ";"

// The demo user's password is kept only as this salted hash (yescrypt).
extern const char* const kDemoPasswordHash;

void WriteDemoData(Store& store);

}  // namespace hr
