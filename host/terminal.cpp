#include "host/terminal.h"

#include <cstdio>

#include "platform/console/console.h"

namespace hr::host {

namespace {
constexpr int64_t kLongTransfer = 1 << 20;
constexpr int kWidth = 40;
}  // namespace

ProgressBar::ProgressBar() : enabled_(StderrIsTerminal()) {}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Update(int64_t so_far, int64_t total) {
  if (!enabled_ || total < kLongTransfer) return;
  int percent = static_cast<int>(so_far * 100 / total);
  if (percent == last_percent_) return;
  last_percent_ = percent;
  int filled = percent * kWidth / 100;
  std::fprintf(stderr, "\r[%.*s%*s] %3d%% %lld/%lld KiB", filled, "########################################",
               kWidth - filled, "", percent, static_cast<long long>(so_far / 1024),
               static_cast<long long>(total / 1024));
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressBar::Finish() {
  if (!drawn_) return;
  std::fprintf(stderr, "\r%*s\r", kWidth + 40, "");
  std::fflush(stderr);
  drawn_ = false;
  last_percent_ = -1;
}

}  // namespace hr::host
