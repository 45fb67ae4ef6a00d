/*
 * Gives fuzz targets one message-counting host and one temporary folder per process, each a
 * function-local static built on first use. The count rises only for boxes shown after
 * InstallQuietHost has run.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_env.h"
#include "fuzz/fuzz_input.h"
#include "platform/fs/fs.h"
#include "platform/host/testing/recording_host.h"

namespace hr::fuzz {
namespace {

// Message boxes are only counted (a long run shows millions of them; kept,
// they would fill the memory), sleeps pass at once.
class QuietHost : public testing::RecordingHost {
 public:
  int MessageBox(const String&, const String&, MsgIcon) override {
    ++shown;
    return 1;
  }
  int shown = 0;
};

QuietHost& Quiet() {
  static QuietHost host;
  return host;
}

struct Scratch {
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hr_fuzz_XXXXXX").string();
    // mkdtemp overwrites the X's in pattern itself, so path and folder are set only after it
    // succeeds.
    if (!mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    path = pattern;
    folder = FromUtf8(pattern) + kPathDelim;
  }
  ~Scratch() {
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing, since an exception
    // leaving a destructor would terminate the process.
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
  String folder;
};

}  // namespace

void PropertyFailed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, what);
  // abort runs no static destructors, so the scratch folder stays on disk after a failure.
  std::abort();
}

void InstallQuietHost() { SetHostServices(&Quiet()); }
int MessagesShown() { return Quiet().shown; }

const String& ScratchFolder() {
  static Scratch scratch;
  return scratch.folder;
}

}  // namespace hr::fuzz
