// A disk that is full, for tests: while a DiskFull lives, no file of this
// process can grow past the given size, so writing fails with EFBIG where a
// full disk would fail with ENOSPC. Works for root too, for whom folder
// permissions stop nothing. Files already written stay as they are.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace hr::testing {

class DiskFull {
 public:
  explicit DiskFull(rlim_t max_file_bytes = 0) {
    getrlimit(RLIMIT_FSIZE, &previous_);
    // The signal would end the process; ignored, the write fails instead.
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous_;
    limit.rlim_cur = max_file_bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~DiskFull() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_handler_);
  }
  DiskFull(const DiskFull&) = delete;
  DiskFull& operator=(const DiskFull&) = delete;

 private:
  rlimit previous_{};
  void (*previous_handler_)(int) = nullptr;
};

}  // namespace hr::testing
