// hrbench: every figure measured beside its floor in one run, so that each
// result reads as a ratio on whatever machine it ran.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace hr::bench {

struct Options {
  bool json = false;
  bool quick = false;
  std::string filter;  // rows whose name holds it; empty: all

  bool Wants(const std::string& name) const {
    return filter.empty() || name.find(filter) != std::string::npos;
  }
};

// One line of the result. Fields left empty are not printed.
struct Row {
  std::string name;
  std::string mode;
  int64_t bytes = 0;  // what the figure is counted in (answer bytes on the wire, input bytes)
  int64_t items = 0;  // rows, lookups or requests, where the figure counts those
  double seconds = 0;
  std::optional<double> floor_seconds;
  std::string floor_kind;  // what the floor is made of, where the row has one
  std::optional<int64_t> peak_rss_bytes;  // peak memory the measurement added
  std::optional<int64_t> packet_bytes;    // the data packet the answer carries
  std::optional<int64_t> floor_peak_rss_bytes;
  // For a whole process: the peak of the same program started and stopped with
  // no work (its code and libraries), which every run of it holds anyway.
  std::optional<int64_t> base_rss_bytes;
  // Under load: latencies of single requests, and the floor's.
  std::optional<double> p50_seconds, p99_seconds, floor_p50_seconds, floor_p99_seconds;
  std::optional<double> floor_per_second;
  // For a piece: how fast answer bytes arrive over loopback (bytes/s).
  std::optional<double> transfer_per_second;
  // For a whole process: the processor time it used (user and system), and the floor's;
  // steadier than the wall-clock time on a busy machine.
  std::optional<double> cpu_seconds, floor_cpu_seconds;

  double PerSecond() const {
    if (seconds <= 0) return 0;
    return static_cast<double>(items ? items : bytes) / seconds;
  }
};

using Rows = std::vector<Row>;

inline double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Seconds one call of fn takes.
inline double TimeOnce(const std::function<void()>& fn) {
  const double start = Now();
  fn();
  return Now() - start;
}

double Median(std::vector<double> values);
// The value below which the given share (0..1) of values lies.
double Percentile(std::vector<double> values, double share);

// Peak memory: reset the process's high-water mark to what it holds now, run,
// then read how far above that the mark rose.
int64_t ResidentBytes();
int64_t PeakResidentBytes();
void ResetPeakResident();
// Seconds and the peak memory added by one call of fn.
struct Measured {
  double seconds = 0;
  int64_t peak_added = 0;
};
Measured MeasureOnce(const std::function<void()>& fn);

// The groups of measurements. Each adds the rows that opts wants.
void RunPieces(const Options& opts, Rows& rows, std::optional<double> transfer_rate);
void RunEndToEnd(const Options& opts, Rows& rows, std::optional<double>& transfer_rate);
void RunServiceLoad(const Options& opts, Rows& rows);
// hrreport query --csv as a whole process beside a libcurl process.
void RunWholeProcess(const Options& opts, Rows& rows);
// hrbench --fetch URL REQUEST_FILE: that libcurl process; answers its exit status.
int FetchMain(const std::string& url, const std::string& request_file);
// hrbench --serve MODE MB: serves the whole-process row's answer of that mode
// and size, prints the hrreport command that fetches it, and serves until its
// standard input ends; for profiling the process by hand.
int ServeMain(const std::string& mode, const std::string& megabytes);

void PrintTable(const Rows& rows);
void PrintJson(const Rows& rows);

}  // namespace hr::bench
