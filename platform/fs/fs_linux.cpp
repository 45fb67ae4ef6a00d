/*
 * Implements the file layer on POSIX calls, turning each String path to UTF-8 on the way. Failures
 * in reading, writing and moving leave as EFileError with the path and the errno text, while the
 * predicates and folder helpers answer through their return value. An atomic write fills a
 * temporary file beside the target, syncs and closes it, and then gives it the target's name
 * through MoveFileInto, so a reader meets either the old content or the new.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/failure/failure.h"
#include "platform/fs/fs.h"

namespace hr {
namespace {

String ErrnoText(int err) { return FromUtf8(std::strerror(err)); }

// err is a parameter so that errno is read at the call, before the string work here can change it.
[[noreturn]] void RaiseFileError(std::string_view what, const String& path, int err) {
  String reason = ErrnoText(err);
  throw EFileError(FromUtf8(what) + u" \"" + path + u"\": " + reason, reason);
}

// Raises EFileError; fd stays open.
void WriteAll(int fd, std::string_view bytes, const String& path) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    // write may take fewer bytes than asked: with 4 of 10 accepted, p moves on by 4 and left
    // becomes 6. After EINTR the same span is tried again.
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseFileError("cannot write", path, errno);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

// Files are created 0600 and set so after creation: the umask can only take
// bits away, and one without the owner's bits would leave a file its owner
// cannot read.
constexpr mode_t kPrivateFile = S_IRUSR | S_IWUSR;
constexpr mode_t kPrivateFolder = S_IRWXU;

}  // namespace

String SystemTempPath() {
  const char* dir = std::getenv("TMPDIR");
  return FromUtf8((dir && *dir) ? dir : "/tmp");
}

// Searches HR_DRIVES, a list of letter=folder items split at semicolons; the first item that fits
// decides. With "C=/x/c;e=/x/e/ ; D=", 'E' finds the second item once it is trimmed, and 'C' gives
// /x/c/ with the delimiter added.
std::optional<String> DriveRoot(char letter) {
  const char* drives = std::getenv("HR_DRIVES");
  if (!drives) return std::nullopt;
  std::string_view rest(drives);
  while (!rest.empty()) {
    size_t end = rest.find(';');
    std::string_view item = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    item = Trim(item);
    // The shortest useful item has a letter, the equals sign and one character of path, so "D=" is
    // passed over. The length test also has to come before item[1] is read.
    if (item.size() < 3 || item[1] != '=') continue;
    if (std::toupper(static_cast<unsigned char>(item[0])) != std::toupper(static_cast<unsigned char>(letter))) continue;
    String root = FromUtf8(item.substr(2));
    if (root.empty()) return std::nullopt;
    if (root.back() != kPathDelim) root += kPathDelim;
    return root;
  }
  return std::nullopt;
}

std::filesystem::path NativePath(const String& path) { return std::filesystem::path(ToUtf8(path)); }

// stat follows links, so a link counts as what it points at and a dangling one as missing.
bool FileExists(const String& path) {
  struct stat st {};
  return ::stat(ToUtf8(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const String& path) {
  struct stat st {};
  return ::stat(ToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const String& path) {
  std::error_code ec;
  // The result is ignored because it is also false for a folder that was already there; the look
  // at the path afterwards decides.
  std::filesystem::create_directories(NativePath(path), ec);
  return DirectoryExists(path);
}

String MakePrivateFolder(const String& path) {
  // With a trailing slash the system would resolve a link in the last component despite
  // O_NOFOLLOW, so the slashes go first; a lone "/" stays.
  std::string native = ToUtf8(path);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  if (::mkdir(native.c_str(), kPrivateFolder) != 0 && errno == ENOENT) {
    const size_t slash = native.rfind('/');
    if (slash != std::string::npos && slash > 0) ForceDirectories(FromUtf8(native.substr(0, slash)));
    ::mkdir(native.c_str(), kPrivateFolder);
  }
  // Whatever made it, the folder is checked as it is now, through a handle
  // that cannot follow a link.
  const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // lstat can overwrite errno, so it is saved first. lstat sees the link itself, which tells a
    // link from other failures such as a plain file in the way.
    const int err = errno;
    struct stat st {};
    if (::lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return u"is a symbolic link";
    return ErrnoText(err);
  }
  struct stat st {};
  String why;
  if (::fstat(fd, &st) != 0) why = ErrnoText(errno);
  else if (st.st_uid != ::geteuid()) why = u"belongs to another user";
  else if ((st.st_mode & 07777) != kPrivateFolder && ::fchmod(fd, kPrivateFolder) != 0) why = ErrnoText(errno);
  ::close(fd);
  return why;
}

std::string ReadFileBytes(const String& path) {
  std::string native = ToUtf8(path);
  int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) RaiseFileError("cannot open", path, errno);
  struct stat st {};
  // Linux lets a folder be opened for reading and fails only at read, so it is refused here with
  // the same error.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    RaiseFileError("cannot read", path, EISDIR);
  }
  std::string out;
  // The size only guides the allocation; the loop reads until the end of the file, even if it
  // grows meanwhile.
  if (st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      RaiseFileError("cannot read", path, err);
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

// Truncates first and writes in place, so a failure midway loses the old content; WriteFileAtomic
// keeps it.
void WriteFileBytes(const String& path, std::string_view bytes) {
  std::string native = ToUtf8(path);
  int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kPrivateFile);
  if (fd < 0) RaiseFileError("cannot create", path, errno);
  try {
    // Another user's file written in place keeps its mode.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::fchmod(fd, kPrivateFile) != 0)
      RaiseFileError("cannot create", path, errno);
    WriteAll(fd, bytes, path);
  } catch (...) {
    ::close(fd);
    throw;
  }
  // close can be the first to report a failed write, so its result counts.
  if (::close(fd) != 0) RaiseFileError("cannot write", path, errno);
}

// The process id separates processes and the counter separates calls, as in f.txt.tmp1234_0 and
// f.txt.tmp1234_1. The name stays in the target's folder because rename and link cannot cross file
// systems.
String TempPathBeside(const String& path) {
  static std::atomic<unsigned> counter{0};
  return path + u".tmp" + IntToStr(static_cast<int64_t>(::getpid())) + u"_" + IntToStr(static_cast<int64_t>(counter++));
}

// link fails if the target exists, where rename would replace it. On failure the source is left
// for the caller to remove.
void MoveFileInto(const String& from, const String& path, Existing existing) {
  std::string source = ToUtf8(from), target = ToUtf8(path);
  if (existing == Existing::Replace) {
    if (::rename(source.c_str(), target.c_str()) != 0) RaiseFileError("cannot replace", path, errno);
    return;
  }
  // A second name made only where none is, then the first one dropped.
  if (::link(source.c_str(), target.c_str()) != 0) RaiseFileError("cannot create", path, errno);
  ::unlink(source.c_str());
}

bool RemoveFile(const String& path) { return ::unlink(ToUtf8(path).c_str()) == 0; }

void WriteFileAtomic(const String& path, std::string_view bytes, Existing existing) {
  String temp_text = TempPathBeside(path);
  std::string temp = ToUtf8(temp_text);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateFile);
  if (fd < 0) RaiseFileError("cannot create", path, errno);
  try {
    if (::fchmod(fd, kPrivateFile) != 0) RaiseFileError("cannot create", path, errno);
    WriteAll(fd, bytes, path);
  } catch (...) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    RaiseFileError("cannot write", path, err);
  }
  try {
    MoveFileInto(temp_text, path, existing);
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
}

AppendFile::AppendFile(const String& path) : path_(path) {
  const std::string native = ToUtf8(path);
  int fd = ::open(native.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateFile);
  if (fd >= 0 && ::fchmod(fd, kPrivateFile) != 0) {
    // The destructor does not run when a constructor throws, so the handle is closed here.
    const int err = errno;
    ::close(fd);
    RaiseFileError("cannot create", path, err);
  }
  // One that is there already keeps its mode: the user made it so.
  if (fd < 0 && errno == EEXIST) fd = ::open(native.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) RaiseFileError("cannot open", path, errno);
  handle_ = fd;
}

AppendFile::~AppendFile() { ::close(static_cast<int>(handle_)); }

void AppendFile::Write(std::string_view bytes) { WriteAll(static_cast<int>(handle_), bytes, path_); }

}  // namespace hr
