// What hrreport says when something fails: the client's kept cause
// (TCallFailure) in the user's terms, with what to do where that is known.
#pragma once

#include <string>
#include <string_view>

#include "client/hr_web_service_client.h"
#include "host/options.h"

namespace hr::host {

// Connect failed: "cannot reach URL: connection refused", "cannot reach URL:
// HTTP 404 Not Found: check the service path", ...
std::string ReachError(const TCallFailure& failure, const Options& o);

// A query (OpenSQL, also inside SetRptID) failed: "the service refused the
// statement: ...", "not logged in: give --user", a mismatch of answer modes
// or keys, or how the call failed.
std::string QueryError(const TCallFailure& failure, const Options& o);

// ClientLogin raised: the transport's reason as for Connect, else "login
// failed: " and how the call failed.
std::string LoginError(const TCallFailure& failure, const Options& o);

// The text of the one error line: URL user information masked, line breaks
// made blanks, other control characters escaped.
std::string ErrorLineText(std::string_view message);

}  // namespace hr::host
