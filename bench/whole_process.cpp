// hrreport query --csv as a user runs it, a whole process from start to exit,
// beside a libcurl process (hrbench --fetch) that fetches the same answer into
// memory and exits; both run in turns against the same loopback server, and
// the kernel's count of each process's peak memory is set beside the packet.
// A ciphered answer's floor is the slower of that process and the decipher
// chain, which no thread can share.
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "bench/answer_server.h"
#include "bench/answers.h"
#include "bench/bench.h"
#include "bench/curl_fetch.h"
#include "cipher/crack.h"
#include "host/output.h"
#include "platform/dataset/client_dataset.h"

extern char** environ;

namespace hr::bench {

namespace {

constexpr const char* kQueryAction = "Corvanetix WebService/D_ExecuteQueryWithNoFielInfo";
constexpr size_t kMB = size_t{1} << 20;

struct ProcessRun {
  double seconds = 0;
  int64_t peak_rss = 0;  // the child's own high-water mark
  int64_t output_lines = 0;
  double cpu_seconds = 0;
};

// The high-water mark of a running process's memory, 0 once it is gone. (The
// kernel's count for a reaped child would not do: a child started from this
// process inherits this process's mark at exec.)
int64_t PeakOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::stoll(line.substr(6)) * 1024;
  return 0;
}

// Runs argv with its standard output on a pipe this process drains, as a
// shell pipeline would; fails unless it exits with status 0.
ProcessRun Run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("cannot make a pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);

  ProcessRun run;
  const double start = Now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  // The mark is read every few milliseconds until the output ends, which is
  // when the process exits: it rises no more once the answer is loaded.
  std::vector<char> buffer(1 << 20);
  pollfd out{pipe_fds[0], POLLIN, 0};
  while (true) {
    if (poll(&out, 1, 2) > 0) {
      const ssize_t n = read(pipe_fds[0], buffer.data(), buffer.size());
      if (n == 0) break;
      if (n > 0) run.output_lines += std::count(buffer.data(), buffer.data() + n, '\n');
    }
    run.peak_rss = std::max(run.peak_rss, PeakOf(pid));
  }
  close(pipe_fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.seconds = Now() - start;
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  run.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(argv[0] + " failed");
  return run;
}

// The figures of one program's runs.
struct Runs {
  std::vector<double> seconds, cpu;
  int64_t peak = 0;
  void Add(const ProcessRun& run) {
    seconds.push_back(run.seconds);
    cpu.push_back(run.cpu_seconds);
    peak = std::max(peak, run.peak_rss);
  }
};

std::string SelfPath() {
  std::vector<char> path(4096);
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) throw std::runtime_error("cannot find hrbench's own path");
  return std::string(path.data(), static_cast<size_t>(n));
}

void Serve(AnswerServer& server, const std::string& answer, Mode mode) {
  server.SetQueryAnswer(&answer);
  server.SetPlainAnswers(mode == Mode::kPlain);
}

// The process measured; its password comes from HR_PASSWORD.
std::vector<std::string> QueryCommand(const AnswerServer& server, Mode mode) {
  std::vector<std::string> query = {HR_HRREPORT_PATH, "query", "--url", server.Url(), "--user", "bench", "--csv"};
  if (mode == Mode::kCipher) query.push_back("--cipher-answers");
  query.push_back("select A0188,A0101,DEPT,SALARY,HIRED from BENCH_PEOPLE");
  return query;
}

int RepsFor(size_t bytes, bool quick) {
  if (quick) return 3;
  return bytes >= 64 * kMB ? 5 : 7;
}

}  // namespace

int FetchMain(const std::string& url, const std::string& request_file) {
  std::ifstream in(request_file, std::ios::binary);
  std::stringstream request;
  request << in.rdbuf();
  CurlFetch fetch;
  return fetch.Post(url, kQueryAction, request.str()).empty() ? 1 : 0;
}

int ServeMain(const std::string& mode_name, const std::string& megabytes) {
  const Mode* mode = std::find_if(std::begin(kModes), std::end(kModes),
                                  [&](Mode m) { return mode_name == ModeName(m) && m != Mode::kZip; });
  if (mode == std::end(kModes)) throw std::runtime_error("no whole-process mode " + mode_name);
  const size_t size = std::stoul(megabytes) * kMB;
  AnswerServer server;
  const Packet packet = MakeRowsPacket(PacketBytesFor(size, *mode));
  const std::string answer = QueryAnswer(Wrap(packet.text, *mode));
  Serve(server, answer, *mode);
  std::printf("TMPDIR=%s HR_CIPHER_KEYS=%s HR_PASSWORD=bench", std::getenv("TMPDIR"), std::getenv("HR_CIPHER_KEYS"));
  for (const std::string& arg : QueryCommand(server, *mode)) std::printf(" '%s'", arg.c_str());
  std::printf("\n");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  return 0;
}

// The host's own part of the process: the loaded packet of the 64 MB plain
// answer written as CSV into nothing, on one thread and on as many as it takes.
void HostOutput(const Options& opts, Rows& rows) {
  const Packet packet = MakeRowsPacket(PacketBytesFor(opts.quick ? 4 * kMB : 64 * kMB, Mode::kPlain));
  TClientDataSet dataset;
  dataset.LoadFromPacket(packet.text);
  for (unsigned threads : {1u, 0u}) {
    std::vector<double> seconds;
    int64_t bytes = 0;
    for (int i = 0; i < (opts.quick ? 3 : 5); ++i) {
      bytes = 0;
      host::OutputSink out([&bytes](std::string_view text) { bytes += static_cast<int64_t>(text.size()); });
      seconds.push_back(TimeOnce([&] {
        host::PrintDataset(out, host::Format::Csv, dataset, {threads});
        out.Flush();
      }));
    }
    Row r;
    r.name = "host-output";
    r.mode = threads == 1 ? "csv, 1 thread" : "csv, threads";
    r.bytes = bytes;
    r.items = packet.rows;
    r.seconds = Median(seconds);
    rows.push_back(std::move(r));
  }
}

void RunWholeProcess(const Options& opts, Rows& rows) {
  if (opts.Wants("host-output")) HostOutput(opts, rows);
  // The filter may name the row or one of its modes: "hrreport query csv plain".
  std::vector<Mode> modes;
  for (Mode mode : {Mode::kPlain, Mode::kBase64, Mode::kCipher})
    if (opts.Wants(std::string("hrreport query csv ") + ModeName(mode))) modes.push_back(mode);
  if (modes.empty()) return;
  AnswerServer server;
  const std::string temp = std::getenv("TMPDIR");
  const std::string request_file = temp + "/query-request.xml";
  setenv("HR_PASSWORD", "bench", 1);  // the answer server takes any password
  const char* other = std::getenv("HR_BENCH_OTHER_HRREPORT");
  // What the process holds before any work: its code and libraries.
  Runs idle;
  for (int i = 0; i < 3; ++i) idle.Add(Run({HR_HRREPORT_PATH, "--version"}));
  const std::vector<size_t> sizes =
      opts.quick ? std::vector<size_t>{4 * kMB} : std::vector<size_t>{16 * kMB, 64 * kMB};
  for (size_t size : sizes) {
    for (Mode mode : modes) {
      const Packet packet = MakeRowsPacket(PacketBytesFor(size, mode));
      const std::string wrapped = Wrap(packet.text, mode);
      const std::string answer = QueryAnswer(wrapped);
      Serve(server, answer, mode);
      const std::vector<std::string> query = QueryCommand(server, mode);
      // Once to check that every row comes out, and to see the request the floor sends.
      if (Run(query).output_lines != packet.rows + 1)
        throw std::runtime_error(std::string("hrreport did not print every row of the ") + ModeName(mode) +
                                 " answer");
      std::ofstream(request_file, std::ios::binary) << server.LastQueryRequest();
      const std::vector<std::string> fetch = {SelfPath(), "--fetch", server.Url(), request_file};

      // Another hrreport (a build from before a change) may run in the same turns.
      std::vector<std::string> other_query;
      if (other) (other_query = query)[0] = other;

      Runs runs, floor, other_runs;
      for (int i = 0; i < RepsFor(size, opts.quick); ++i) {
        ProcessRun fetched = Run(fetch);
        // A ciphered answer cannot be deciphered faster than its key chain
        // runs through it on one thread, whatever the transfer.
        if (mode == Mode::kCipher)
          fetched.seconds =
              std::max(fetched.seconds, TimeOnce([&] { (void)TCrackObj().Decrypt(std::string_view(wrapped)); }));
        floor.Add(fetched);
        runs.Add(Run(query));
        if (other) other_runs.Add(Run(other_query));
      }
      auto row = [&](const Runs& measured, const std::string& suffix) {
        Row r;
        r.name = "hrreport query";
        r.mode = std::string("csv ") + ModeName(mode) + suffix;
        r.bytes = static_cast<int64_t>(answer.size());
        r.seconds = Median(measured.seconds);
        r.floor_seconds = Median(floor.seconds);
        r.floor_kind = mode == Mode::kCipher ? "max(libcurl process, decipher chain)" : "libcurl process";
        r.cpu_seconds = Median(measured.cpu);
        r.floor_cpu_seconds = Median(floor.cpu);
        r.peak_rss_bytes = measured.peak;
        r.floor_peak_rss_bytes = floor.peak;
        r.base_rss_bytes = idle.peak;
        r.packet_bytes = static_cast<int64_t>(packet.text.size());
        return r;
      };
      rows.push_back(row(runs, ""));
      if (other) rows.push_back(row(other_runs, ", other"));
      server.SetQueryAnswer(nullptr);
    }
  }
  unsetenv("HR_PASSWORD");
}

}  // namespace hr::bench
