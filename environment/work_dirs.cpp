#include "environment/work_dirs.h"

#include <optional>

#include "platform/failure/failure.h"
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

// Why the per-user folders could not be had where they were looked for, for
// the error when none is left.
class Refusals {
 public:
  // The folder when it can be made private to this user (see
  // MakePrivateFolder), else empty with the reason noted.
  String Private(const String& folder) {
    const String why = MakePrivateFolder(folder);
    if (why.empty()) return folder;
    if (!text_.empty()) text_ += u"; ";
    text_ += u"\"" + folder + u"\" " + why;
    return String();
  }
  [[noreturn]] void Raise() const {
    throw Exception(u"no private folder is left for this user's files: " + text_);
  }

 private:
  String text_;
};

// The report name comes from the server and becomes a file name in the
// temporary directory: every character that cannot stand in a file name
// becomes "_", so no name can reach outside that folder.
String TemplateFileName(StringView report_name) {
  String name(report_name);
  for (char16_t& c : name) {
    if (c < 0x20 || c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' ||
        c == u'<' || c == u'>' || c == u'|')
      c = u'_';
  }
  if (name == u"." || name == u"..") name.assign(name.size(), u'_');
  // Device names stay devices on Windows whatever extension follows them.
  static const char16_t* const kDevices[] = {u"CON", u"PRN", u"AUX", u"NUL", u"COM1", u"COM2", u"COM3",
                                             u"COM4", u"COM5", u"COM6", u"COM7", u"COM8", u"COM9", u"LPT1",
                                             u"LPT2", u"LPT3", u"LPT4", u"LPT5", u"LPT6", u"LPT7", u"LPT8",
                                             u"LPT9"};
  String upper = UpperCase(name);
  for (const char16_t* device : kDevices)
    if (upper == device) name.insert(name.begin(), u'_');
  return name + u".cll";
}

}  // namespace

String GetTempDirectory() {
  if (!TempDir.empty()) return TempDir;
  String path = SystemTempPath();
  if (path.empty() || path.size() > kMaxTempPath) path = kFallbackTempDir;
  TempDir = WithDelim(std::move(path));
  return TempDir;
}

String TemplatePath(StringView report_name) { return GetTempDirectory() + TemplateFileName(Trim(report_name)); }

void InitClientDirs() {
  // The per-user folders under the temporary directory, which other users may
  // write in too: a folder another user made there, or a link, is not used.
  Refusals refused;
  const String home = refused.Private(Sub(GetTempDirectory(), u"Brimwell"));
  UserDataDir = home.empty() ? String() : refused.Private(Sub(home, u"UserData"));
  SkinDir = home.empty() ? String() : refused.Private(Sub(home, u"Skin"));

  InstallDir.clear();
  std::optional<String> found = FirstDrive(TakesExisting);
  if (!found) found = FirstDrive(TakesNew);
  if (found) {
    InstallDir = *found;
  } else if (!home.empty()) {
    InstallDir = home;
  } else {
    refused.Raise();
  }
  // A drive folder gains these too, even when the per-user ones exist.
  const String install_skin = Sub(InstallDir, u"Skin");
  const String install_user_data = Sub(InstallDir, u"UserData");
  ForceDirectories(install_skin);
  ForceDirectories(install_user_data);

  if (SkinDir.empty()) SkinDir = refused.Private(install_skin);
  if (UserDataDir.empty()) UserDataDir = refused.Private(install_user_data);
  if (SkinDir.empty() || UserDataDir.empty()) refused.Raise();
}

void ClearClientDirs() {
  TempDir.clear();
  InstallDir.clear();
  UserDataDir.clear();
  SkinDir.clear();
}

}  // namespace hr
