#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_env.h"
#include "fuzz/fuzz_input.h"
#include "platform/fs/fs.h"
#include "platform/host/host.h"

namespace hr::fuzz {
namespace {

class QuietHost : public HostServices {
 public:
  int MessageBox(const String&, const String&, MsgIcon) override {
    ++shown;
    return 1;
  }
  void ProcessMessages() override {}
  void SetCursor(int cursor) override { cursor_ = cursor; }
  int Cursor() const override { return cursor_; }
  void Sleep(uint32_t) override {}
  LocalDateTime Now() override { return {2024, 2, 29, 13, 5, 7, 123}; }
  int shown = 0;

 private:
  int cursor_ = 0;
};

QuietHost g_host;

struct Scratch {
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hr_fuzz_XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    path = pattern;
    folder = FromUtf8(pattern) + kPathDelim;
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
  String folder;
};

}  // namespace

void PropertyFailed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, what);
  std::abort();
}

void InstallQuietHost() { SetHostServices(&g_host); }
int MessagesShown() { return g_host.shown; }

const String& ScratchFolder() {
  static Scratch scratch;
  return scratch.folder;
}

}  // namespace hr::fuzz
