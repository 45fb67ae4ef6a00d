// What hrreport prints: readable tables, JSON and CSV, all in UTF-8.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/options.h"

namespace hr::host {

// A value read back from the loaded report.
struct ReadValue {
  Read read;
  std::string text;     // cells, notes, user strings
  long long number = 0;  // user doubles
};

std::string JsonString(std::string_view utf8);

void PrintReport(std::ostream& out, Format format, int32_t report, const std::vector<ReadValue>& values);

struct Table {
  std::vector<std::string> fields;
  std::vector<std::vector<std::string>> rows;
};

void PrintTable(std::ostream& out, Format format, const Table& table);

}  // namespace hr::host
