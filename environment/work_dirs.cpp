#include "environment/work_dirs.h"

#include <optional>

#include "platform/fs/fs.h"

namespace hr {

String TempDir;
String InstallDir;
String UserDataDir;
String SkinDir;

namespace {

// The temporary path must fit a buffer of 255 characters with its terminator.
constexpr size_t kMaxTempPath = 254;
#ifdef _WIN32
constexpr char16_t kFallbackTempDir[] = u"C:\\";
#else
constexpr char16_t kFallbackTempDir[] = u"/tmp/";
#endif

// Drive E first on its own, then the whole list: E is where a new install
// folder goes, but a folder already in use on any drive is preferred to it.
constexpr char kDriveOrder[] = {'E', 'C', 'D', 'E', 'F', 'H'};

constexpr char16_t kServiceFile[] = u"WebService.cfg";
constexpr char16_t kProbeFile[] = u"Langtest.txt";
constexpr char16_t kProbeLine[] = u"000146,1,loading data...,0\r\n";

// The subfolder name of folder, ending with the separator.
String Sub(const String& folder, StringView name) { return folder + String(name) + kPathDelim; }

String WithDelim(String path) {
  if (path.empty() || path.back() != kPathDelim) path += kPathDelim;
  return path;
}

// The install folder on drive d, when the drive is there. A listed drive whose
// folder is missing is a drive that is not ready: nothing is made on it.
std::optional<String> Candidate(char drive) {
  std::optional<String> root = DriveRoot(drive);
  if (!root || !DirectoryExists(*root)) return std::nullopt;
  return Sub(Sub(WithDelim(*root), u"OrvHRMis"), u"bin");
}

// Writing the probe file is the test that the folder can be written; it is left
// in place.
bool WriteProbe(const String& folder) {
  try {
    WriteFileBytes(folder + kProbeFile, ToAnsi(kProbeLine));
    return true;
  } catch (...) {
    return false;
  }
}

// A folder the client has logged in from before: it holds the service file.
bool TakesExisting(const String& folder) {
  return DirectoryExists(folder) && FileExists(folder + kServiceFile) && WriteProbe(folder);
}

bool TakesNew(const String& folder) {
  if (!DirectoryExists(folder) && !ForceDirectories(folder)) return false;
  const String ocx = Sub(folder, u"OCX");
  if (!DirectoryExists(ocx) && !ForceDirectories(ocx)) return false;
  return WriteProbe(folder);
}

template <typename Test>
std::optional<String> FirstDrive(Test takes) {
  for (char d : kDriveOrder) {
    std::optional<String> folder = Candidate(d);
    if (folder && takes(*folder)) return folder;
  }
  return std::nullopt;
}

// The per-user folder, or empty when it cannot be made.
String UserFolder(const String& folder) {
  if (!DirectoryExists(folder) && !ForceDirectories(folder)) return String();
  return folder;
}

}  // namespace

String GetTempDirectory() {
  if (!TempDir.empty()) return TempDir;
  String path = SystemTempPath();
  if (path.empty() || path.size() > kMaxTempPath) path = kFallbackTempDir;
  TempDir = WithDelim(std::move(path));
  return TempDir;
}

void InitClientDirs() {
  const String home = Sub(GetTempDirectory(), u"Brimwell");
  UserDataDir = UserFolder(Sub(home, u"UserData"));
  SkinDir = UserFolder(Sub(home, u"Skin"));

  InstallDir.clear();
  std::optional<String> found = FirstDrive(TakesExisting);
  if (!found) found = FirstDrive(TakesNew);
  if (found) {
    InstallDir = *found;
  } else {
    InstallDir = home;
    ForceDirectories(InstallDir);  // a failure leaves the value as it is
  }
  // A drive folder gains these too, even when the per-user ones exist.
  const String install_skin = Sub(InstallDir, u"Skin");
  const String install_user_data = Sub(InstallDir, u"UserData");
  ForceDirectories(install_skin);
  ForceDirectories(install_user_data);

  if (SkinDir.empty()) SkinDir = install_skin;
  if (UserDataDir.empty()) UserDataDir = install_user_data;
}

void ClearClientDirs() {
  TempDir.clear();
  InstallDir.clear();
  UserDataDir.clear();
  SkinDir.clear();
}

}  // namespace hr
