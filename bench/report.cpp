// The result as a table for a person and as JSON for scripts.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "bench/bench.h"

namespace hr::bench {

// With an even count this is the lower of the two middle values, not their mean: of 4 values the
// second.
double Median(std::vector<double> values) { return Percentile(std::move(values), 0.5); }

// Nearest rank: the result is always one of the measured values, never an interpolation. For 150
// values and a share of 0.99 the rank is ceil(148.5) = 149, so index 148. The values come by copy,
// so sorting leaves the caller's order alone.
double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<size_t>(std::ceil(share * static_cast<double>(values.size()))) ;
  // A share of 0 gives rank 0, which is caught before the subtraction could wrap around; the upper
  // bound holds the index inside the vector.
  return values[std::min(values.size() - 1, at == 0 ? 0 : at - 1)];
}

namespace {

// Units are powers of 1024: 1536 bytes print as "1.5 kB".
std::string Size(double bytes) {
  char buf[32];
  if (bytes >= 1 << 20) std::snprintf(buf, sizeof buf, "%.1f MB", bytes / (1 << 20));
  else if (bytes >= 1 << 10) std::snprintf(buf, sizeof buf, "%.1f kB", bytes / (1 << 10));
  else std::snprintf(buf, sizeof buf, "%.0f B", bytes);
  return buf;
}

std::string Rate(const Row& r) {
  char buf[32];
  const double v = r.PerSecond();
  // Items win over bytes when a row has both, as in the size column, so packet-load shows rows per
  // second.
  if (r.items) {
    // Format and value hang on the same test and must change together: 2500000 prints as "2.50
    // M/s", 40000 as "40000 /s".
    std::snprintf(buf, sizeof buf, v >= 1e6 ? "%.2f M/s" : "%.0f /s", v >= 1e6 ? v / 1e6 : v);
    return buf;
  }
  std::snprintf(buf, sizeof buf, "%.0f MB/s", v / (1 << 20));
  return buf;
}

std::string Ms(double s) {
  char buf[32];
  // Below 10 ms three decimals are kept: 0.0042 s prints as "4.200 ms", 0.25 s as "250.0 ms".
  std::snprintf(buf, sizeof buf, s < 0.01 ? "%.3f ms" : "%.1f ms", s * 1e3);
  return buf;
}

// The unit follows the number directly, so one that needs a space brings its own, as " /s" does.
std::string Fixed(double v, const char* unit = "") {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f%s", v, unit);
  return buf;
}

// Everything after the rate: the comparison with the floor.
std::string Beside(const Row& r) {
  // Each part appears only when its optional figures are set, so a row without any gives an empty
  // string.
  std::string s;
  // A ratio above 1 means slower than the floor.
  if (r.floor_seconds) s += "floor " + Ms(*r.floor_seconds) + "  ratio " + Fixed(r.seconds / *r.floor_seconds);
  if (r.peak_rss_bytes && r.bytes)
    s += "  mem " + Size(static_cast<double>(*r.peak_rss_bytes)) + " = " +
         Fixed(static_cast<double>(*r.peak_rss_bytes) / static_cast<double>(r.bytes), "x");
  if (r.packet_bytes) {
    s += "  packet " + Size(static_cast<double>(*r.packet_bytes));
    if (r.peak_rss_bytes && *r.packet_bytes)
      s += " (mem " + Fixed(static_cast<double>(*r.peak_rss_bytes) / static_cast<double>(*r.packet_bytes), "x") + ")";
  }
  // Takes off what the process holds before any work. With 10 MB idle, a peak of 74 MB and a
  // packet of 32 MB, 64 MB is above idle, or "2.00x packet". The last condition prevents a
  // division by zero.
  if (r.base_rss_bytes && r.peak_rss_bytes && r.packet_bytes && *r.packet_bytes) {
    const double above = static_cast<double>(*r.peak_rss_bytes - *r.base_rss_bytes);
    s += "  above idle " + Size(static_cast<double>(*r.base_rss_bytes)) + ": " + Size(above) + " = " +
         Fixed(above / static_cast<double>(*r.packet_bytes), "x packet");
    // Shown only together with the idle figure; the JSON writes it whenever it is set.
    if (r.floor_peak_rss_bytes) s += "  floor mem " + Size(static_cast<double>(*r.floor_peak_rss_bytes));
  }
  // A "transfer" floor goes unnamed in the table, while the JSON names it.
  if (!r.floor_kind.empty() && r.floor_kind != "transfer") s += "  floor: " + r.floor_kind;
  if (r.cpu_seconds && r.floor_cpu_seconds)
    s += "  cpu " + Ms(*r.cpu_seconds) + " floor " + Ms(*r.floor_cpu_seconds) + " ratio " +
         Fixed(*r.cpu_seconds / *r.floor_cpu_seconds);
  // Only p50 is tested, so whoever sets it must set p99 too.
  if (r.p50_seconds) s += "  p50 " + Ms(*r.p50_seconds) + " p99 " + Ms(*r.p99_seconds);
  // Likewise, a floor rate must come with both floor percentiles.
  if (r.floor_per_second)
    s += "  | floor " + Fixed(*r.floor_per_second, " /s") + " p50 " + Ms(*r.floor_p50_seconds) + " p99 " +
         Ms(*r.floor_p99_seconds);
  // Throughput over the transfer rate: 600 MB/s against 200 MB/s gives "3.00x". Rows that count
  // only items have no bytes to compare.
  if (r.transfer_per_second && r.bytes)
    s += "  vs transfer " + Fixed(static_cast<double>(r.bytes) / r.seconds / *r.transfer_per_second, "x");
  return s;
}

// Puts a comma in front, so it can only follow an earlier field of the same object. The key must
// be short enough to fit the buffer with its number.
void JsonNumber(std::string& out, const char* key, double v) {
  char buf[64];
  // Whole numbers keep all their digits: 67108864 would become 6.71089e+07 under %.6g. Below 1e15
  // a double holds them exactly.
  if (v == std::floor(v) && std::fabs(v) < 1e15)
    std::snprintf(buf, sizeof buf, ", \"%s\": %.0f", key, v);
  else
    std::snprintf(buf, sizeof buf, ", \"%s\": %.6g", key, v);
  out += buf;
}

}  // namespace

void PrintTable(const Rows& rows) {
  // The widths here and in the row format below must stay equal for the columns to line up.
  std::printf("%-16s %-18s %10s %10s %12s  %s\n", "name", "mode", "size", "time", "rate", "beside its floor");
  for (const Row& r : rows) {
    const std::string size = r.items ? std::to_string(r.items) : Size(static_cast<double>(r.bytes));
    std::printf("%-16s %-18s %10s %10s %12s  %s\n", r.name.c_str(), r.mode.c_str(), size.c_str(),
                Ms(r.seconds).c_str(), Rate(r).c_str(), Beside(r).c_str());
  }
}

void PrintJson(const Rows& rows) {
  std::string out = "[";
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    // The separator goes before every object but the first, so no comma trails, and no rows at all
    // give "[]".
    out += i ? ",\n " : "";
    // Both strings are written as they are, without escaping, so names and modes must not contain
    // quotes or backslashes.
    out += "{\"name\": \"" + r.name + "\", \"mode\": \"" + r.mode + "\"";
    // A zero count means the row does not measure that quantity, so the key is left out.
    if (r.bytes) JsonNumber(out, "bytes", static_cast<double>(r.bytes));
    if (r.items) JsonNumber(out, "items", static_cast<double>(r.items));
    JsonNumber(out, "seconds", r.seconds);
    if (r.floor_seconds) {
      JsonNumber(out, "floor_seconds", *r.floor_seconds);
      JsonNumber(out, "ratio", r.seconds / *r.floor_seconds);
    }
    if (!r.floor_kind.empty()) out += ", \"floor\": \"" + r.floor_kind + "\"";
    if (r.peak_rss_bytes) {
      JsonNumber(out, "peak_rss_bytes", static_cast<double>(*r.peak_rss_bytes));
      if (r.bytes) JsonNumber(out, "memory_ratio", static_cast<double>(*r.peak_rss_bytes) / static_cast<double>(r.bytes));
    }
    if (r.floor_peak_rss_bytes) JsonNumber(out, "floor_peak_rss_bytes", static_cast<double>(*r.floor_peak_rss_bytes));
    if (r.base_rss_bytes) JsonNumber(out, "base_rss_bytes", static_cast<double>(*r.base_rss_bytes));
    if (r.packet_bytes) {
      JsonNumber(out, "packet_bytes", static_cast<double>(*r.packet_bytes));
      if (r.peak_rss_bytes && *r.packet_bytes)
        JsonNumber(out, "packet_memory_ratio",
                   static_cast<double>(*r.peak_rss_bytes) / static_cast<double>(*r.packet_bytes));
    }
    JsonNumber(out, "per_second", r.PerSecond());
    if (r.floor_per_second) JsonNumber(out, "floor_per_second", *r.floor_per_second);
    if (r.p50_seconds) JsonNumber(out, "p50_seconds", *r.p50_seconds);
    if (r.p99_seconds) JsonNumber(out, "p99_seconds", *r.p99_seconds);
    if (r.floor_p50_seconds) JsonNumber(out, "floor_p50_seconds", *r.floor_p50_seconds);
    if (r.floor_p99_seconds) JsonNumber(out, "floor_p99_seconds", *r.floor_p99_seconds);
    if (r.transfer_per_second) JsonNumber(out, "transfer_per_second", *r.transfer_per_second);
    if (r.cpu_seconds) JsonNumber(out, "cpu_seconds", *r.cpu_seconds);
    if (r.floor_cpu_seconds) JsonNumber(out, "floor_cpu_seconds", *r.floor_cpu_seconds);
    out += "}";
  }
  out += "]\n";
  std::fputs(out.c_str(), stdout);
}

}  // namespace hr::bench
