// hrbench [--json] [--quick] [FILTER]
#include <malloc.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "bench/bench.h"

namespace {

constexpr const char* kUsage =
    "usage: hrbench [--json] [--quick] [FILTER]\n"
    "       hrbench --serve plain|base64|cipher MB\n"
    "HR_BENCH_OTHER_HRREPORT=PATH runs another hrreport in the same turns as the\n"
    "whole-process rows' own, as rows of its own (\"csv plain, other\")\n";

// The process's own settings: a private temporary folder (templates, language
// files and the client's folders land there) and cipher keys for the
// ciphered answers. The keys are a bench-only value, used nowhere else.
std::string PrepareEnvironment() {
  std::string dir = (std::filesystem::temp_directory_path() / "hrbench-XXXXXX").string();
  if (!mkdtemp(dir.data())) throw std::runtime_error("cannot make a temporary folder");
  setenv("TMPDIR", dir.c_str(), 1);
  setenv("HR_CIPHER_KEYS", "12345,54321,4660", 1);
  unsetenv("HR_DRIVES");
  return dir;
}

}  // namespace

int main(int argc, char** argv) {
  // The floor of the whole-process row runs this program again to fetch an answer.
  if (argc == 4 && std::strcmp(argv[1], "--fetch") == 0) {
    try {
      return hr::bench::FetchMain(argv[2], argv[3]);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "error: %s\n", e.what());
      return 1;
    }
  }
  if (argc == 4 && std::strcmp(argv[1], "--serve") == 0) {
    std::string temp;
    try {
      temp = PrepareEnvironment();
      const int status = hr::bench::ServeMain(argv[2], argv[3]);
      std::filesystem::remove_all(temp);
      return status;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "error: %s\n", e.what());
      if (!temp.empty()) std::filesystem::remove_all(temp);
      return 1;
    }
  }
  hr::bench::Options opts;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--json") opts.json = true;
    else if (arg == "--quick") opts.quick = true;
    else if (arg == "--help" || arg == "-h") return std::fputs(kUsage, stdout), 0;
    else if (arg.starts_with("-") || !opts.filter.empty()) return std::fputs(kUsage, stderr), 2;
    else opts.filter = arg;
  }
  // Large buffers always come from and go back to the system at once, so the
  // peak memory of one measurement does not depend on what ran before it.
  mallopt(M_MMAP_THRESHOLD, 256 << 10);

  std::string temp;
  try {
    temp = PrepareEnvironment();
    hr::bench::Rows rows;
    std::optional<double> transfer_rate;
    hr::bench::RunEndToEnd(opts, rows, transfer_rate);
    hr::bench::RunPieces(opts, rows, transfer_rate);
    hr::bench::RunServiceLoad(opts, rows);
    hr::bench::RunWholeProcess(opts, rows);
    if (opts.json) hr::bench::PrintJson(rows);
    else hr::bench::PrintTable(rows);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    if (!temp.empty()) std::filesystem::remove_all(temp);
    return 1;
  }
  std::filesystem::remove_all(temp);
  return 0;
}
