// What every transport implementation shares: writing exchanges to the
// trace with their secrets masked, and reading header lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/http.h"

namespace hr {

// text with the content of every element whose local name (the part after a
// prefix) is in names replaced by "***". Empty elements stay as they are.
std::string MaskElements(std::string_view text, const std::vector<std::string>& names);

// A header block (lines ending in LF or CR LF) with the values of Authorization
// and Proxy-Authorization replaced by "***".
std::string MaskAuthorization(std::string_view head);

// One trace entry: a title line, then the header block and the body, masked.
void WriteTraceEntry(const HttpTrace& trace, std::string_view title, std::string_view head,
                     std::string_view body);

// Calls the handler of SetClearTextPasswordHandler, if any, when url is plain
// http: the exchange answered a challenge with Basic credentials.
void ReportBasicCredentialsSent(std::string_view url);

// Tells a body reader that its exchange is over when it leaves scope: made
// after the exchange's answer, so that it goes first.
struct BodyReaderEnd {
  explicit BodyReaderEnd(HttpBodyReader* r) : reader(r) {}
  BodyReaderEnd(const BodyReaderEnd&) = delete;
  BodyReaderEnd& operator=(const BodyReaderEnd&) = delete;
  ~BodyReaderEnd() {
    if (reader) reader->Ended();
  }
  HttpBodyReader* reader;
};

// Room in body for the length an answer announces, so that the body never
// moves while it arrives (a body reader may be reading it on another thread).
// Raises ETransportError for a length this process cannot hold.
void ReserveAnnouncedBody(std::string& body, int64_t length);

// ASCII letters compared case-blind, as header names are.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// s without the blanks and line end around a header value.
std::string_view TrimHeaderBlanks(std::string_view s);

}  // namespace hr
