/*
 * Writes timestamped lines to a file or to standard output. Request and Note build the whole line
 * first and pass it to Line, the one place that takes the lock and writes. As the time is read
 * before the lock, lines from several threads may stand slightly out of time order.
 */
#include "service/request_log.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "platform/failure/failure.h"

namespace hr {

namespace {

std::string Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Taken from the same clock reading as the seconds, so the two parts belong together.
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
  return text;
}

}  // namespace

RequestLog::RequestLog(const std::string& path) {
  if (path == "-") {
    file_ = stdout;
    return;
  }
  // The mode 0600 applies only when the file is created; an existing file keeps its permissions.
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0 || !(file_ = fdopen(fd, "a"))) {
    // Saved before close, which may change errno. The descriptor is closed here because the
    // destructor does not run when a constructor throws.
    const int error = errno;
    if (fd >= 0) close(fd);
    throw Exception("cannot open the log " + path + ": " + std::strerror(error));
  }
  owned_ = true;
}

RequestLog::~RequestLog() {
  // Standard output is not this object's to close.
  if (owned_) std::fclose(file_);
}

void RequestLog::Request(std::string_view remote, std::string_view operation, int status,
                         std::chrono::steady_clock::duration took, size_t bytes) {
  const double ms = std::chrono::duration<double, std::milli>(took).count();
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, " %d %.1fms %zu", status, ms, bytes);
  Line(Now() + " " + std::string(remote.empty() ? "-" : remote) + " " + std::string(operation) + numbers);
}

void RequestLog::Note(std::string_view text) { Line(Now() + " " + std::string(text)); }

void RequestLog::Line(const std::string& text) {
  std::lock_guard lock(mutex_);
  std::fputs(text.c_str(), file_);
  std::fputc('\n', file_);
  // Flushed for each line, so that none is lost when the process ends through quick_exit, which
  // does not flush streams.
  std::fflush(file_);
}

}  // namespace hr
