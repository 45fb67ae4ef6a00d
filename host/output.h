// What hrreport prints: readable tables, JSON and CSV, all in UTF-8, through
// one output sink.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/options.h"
#include "host/output_sink.h"

namespace hr {
class TClientDataSet;
}

namespace hr::host {

// A value read back from the loaded report.
struct ReadValue {
  Read read;
  std::string text;     // cells, notes, user strings
  long long number = 0;  // user doubles
};

// utf8 as a JSON string, quotes and escapes included.
void AppendJson(OutputSink& out, std::string_view utf8);
// utf8 as a CSV field, quoted when it holds a comma, a quote or a line break.
void AppendCsv(OutputSink& out, std::string_view utf8);

void PrintReport(OutputSink& out, Format format, int32_t report, const std::vector<ReadValue>& values);

// The fields and records of an open dataset, written straight from its
// columns. JSON: {"fields": [...], "rows": [[...], ...]} with every value a
// string and null as null; CSV: a header line, CR LF after each line, null
// empty. Blobs are base64 in both. The text table pads columns to their
// display width, shows line breaks and other control characters escaped ("\n",
// "\x01"), cuts values wider than 60 columns, shows blobs as "(N bytes)" and ends
// with the row count; its lines end without blanks. Large results are
// measured (the table) and formatted on several threads, to the same bytes.
// How many records are formatted apart on threads; the defaults suit any
// result, tests cut it smaller to see every way of writing it.
struct OutputOptions {
  unsigned threads = 0;        // at most; 0: one per processor, up to 8
  size_t piece_rows = 1024;    // records a thread formats at a time
};
void PrintDataset(OutputSink& out, Format format, const TClientDataSet& dataset, const OutputOptions& options = {});

}  // namespace hr::host
