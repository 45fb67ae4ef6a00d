// Opening a report template the size hosts keep (10 MB, some 210 000 cells in
// row order, as the editor writes them): the file read and parsed into a
// document that replaces the one open before, as every report load does.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>
#include <string_view>
#include <unistd.h>

#include "engine/cell_document.h"

namespace hr::engine {
namespace {

namespace fs = std::filesystem;

constexpr size_t kTemplateBytes = size_t{10} << 20;

// A sheet of about size bytes in row order. Each row: a name (one in ten
// outside ASCII, as staff names often are), a department, three amounts, a
// date as text and an empty cell; every fiftieth row has a note.
std::string TemplateText(size_t size) {
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sheet rows=\"60000\" cols=\"8\">\n"
                    "<user-string index=\"6\">&lt;B&gt;Name;Dept;Salary;Hired;&lt;/B&gt;</user-string>\n"
                    "<user-double index=\"1\">2.5</user-double>\n";
  auto cell = [&doc](int col, const std::string& at, std::string_view type, const std::string& value) {
    doc.append("<cell col=\"").append(std::to_string(col)).append(at);
    if (!type.empty()) doc.append(" type=\"").append(type).append("\"");
    doc.append(value.empty() ? "/>\n" : ">" + value + "</cell>\n");
  };
  for (int row = 1; doc.size() < size; ++row) {
    const std::string at = "\" row=\"" + std::to_string(row) + "\"";
    cell(0, at, "", (row % 10 ? "Employee " : "\xe5\x91\x98\xe5\xb7\xa5 ") + std::to_string(row));
    cell(1, at, "text", "Department " + std::to_string(row % 37));
    for (int col = 2; col < 5; ++col) cell(col, at, "number", std::to_string(row * col % 99991) + ".5");
    cell(5, at, "", "20" + std::to_string(10 + row % 15) + "-0" + std::to_string(1 + row % 9) + "-15");
    cell(6, at, "null", "");
    if (row % 50 == 0) doc.append("<note col=\"0").append(at).append(">checked</note>\n");
  }
  return doc + "</sheet>\n";
}

struct TemplateFile {
  TemplateFile() {
    text = TemplateText(kTemplateBytes);
    std::ofstream(path, std::ios::binary) << text;
  }
  ~TemplateFile() { fs::remove(path); }
  fs::path path = fs::temp_directory_path() / ("hr_cell_bench_" + std::to_string(::getpid()) + ".cll");
  std::string text;
};

TemplateFile& Template() {
  static TemplateFile file;
  return file;
}

void BM_LoadTemplate(benchmark::State& state) {
  TemplateFile& file = Template();
  CellDocument doc;
  if (!LoadCellDocument(file.path, doc)) state.SkipWithError("the template did not load");
  for (auto _ : state) benchmark::DoNotOptimize(LoadCellDocument(file.path, doc));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.text.size()));
  state.counters["cells"] = static_cast<double>(doc.cells.size());
}
BENCHMARK(BM_LoadTemplate)->Unit(benchmark::kMillisecond);

// The bytes already in memory: what parsing and filling the document cost alone.
void BM_ParseTemplate(benchmark::State& state) {
  TemplateFile& file = Template();
  CellDocument doc;
  std::string bytes;
  for (auto _ : state) {
    state.PauseTiming();
    bytes = file.text;
    state.ResumeTiming();
    benchmark::DoNotOptimize(ParseCellDocument(bytes, doc));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.text.size()));
}
BENCHMARK(BM_ParseTemplate)->Unit(benchmark::kMillisecond);

// Dropping a loaded document, as a closed engine does.
void BM_DropTemplate(benchmark::State& state) {
  TemplateFile& file = Template();
  for (auto _ : state) {
    state.PauseTiming();
    CellDocument doc;
    LoadCellDocument(file.path, doc);
    state.ResumeTiming();
    doc.Clear();
  }
}
// Each iteration loads untimed for far longer than the drop takes: a fixed count.
BENCHMARK(BM_DropTemplate)->Unit(benchmark::kMillisecond)->Iterations(20);

// The header row a report load writes after the open: one cell a row in the
// side-label column, nearly all empty, and dropped with the document.
void BM_FillHeaderRow(benchmark::State& state) {
  const StringView items[] = {u"Name", u"Dept", u"Salary", u"Hired"};
  for (auto _ : state) {
    CellTable cells;
    for (int32_t row = 0; row <= 60000; ++row)
      cells.Set({-1, row}, CellValue{CellValue::Kind::Text, row < 4 ? items[row] : StringView(), 0});
    benchmark::DoNotOptimize(cells.Find({-1, 3}));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 60001));
}
BENCHMARK(BM_FillHeaderRow)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hr::engine

// As hrbench runs: large buffers come from and go back to the system at once,
// so a load pays for the fresh memory it takes, as it does in a host.
int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 256 << 10);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
