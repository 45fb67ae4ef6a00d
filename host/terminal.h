// The host program's view of its terminal.
#pragma once

#include <cstdint>

namespace hr::host {

// A progress bar on stderr for long transfers; draws nothing for short ones or
// when stderr is not a terminal.
class ProgressBar {
 public:
  ProgressBar();
  ~ProgressBar();
  void Update(int64_t so_far, int64_t total);
  // Clears the bar's line.
  void Finish();

 private:
  bool enabled_;
  bool drawn_ = false;
  int last_percent_ = -1;
};

}  // namespace hr::host
