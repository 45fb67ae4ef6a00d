/*
 * Implements the file layer on the wide-character Win32 calls, passing String data to them as
 * UTF-16. Failures in reading, writing and moving become EFileError with the system's text for the
 * error code, so GetLastError has to be read before another call can replace it. An atomic write
 * fills a temporary file beside the target, flushes and closes it, then renames it, and deletes it
 * if a step fails.
 */
#include <windows.h>

#include <atomic>
#include <string>

#include "platform/failure/failure.h"
#include "platform/fs/fs.h"

namespace hr {
namespace {

// wchar_t has 16 bits on Windows, so the same units are viewed in place. The pointer lasts only
// while s lives unchanged.
const wchar_t* Wide(const String& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

String ErrorText(DWORD err) {
  wchar_t* buffer = nullptr;
  // The system allocates the text and stores its address through the buffer argument, hence the
  // cast of &buffer and the LocalFree below.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, err, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  String text = n ? String(reinterpret_cast<const char16_t*>(buffer), n) : u"error " + IntToStr(err);
  if (buffer) LocalFree(buffer);
  return Trim(text);
}

[[noreturn]] void RaiseFileError(std::string_view what, const String& path, DWORD err) {
  String reason = ErrorText(err);
  throw EFileError(FromUtf8(what) + u" \"" + path + u"\": " + reason, reason);
}

// Closes the handle when the scope ends.
class File {
 public:
  explicit File(HANDLE h) : h_(h) {}
  ~File() { Close(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  bool Valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return h_; }
  // The handle is marked invalid after the first attempt, so a second call, or the destructor, has
  // nothing to close. The destructor drops the result, so a writer that must know calls this
  // itself.
  bool Close() {
    if (!Valid()) return true;
    bool ok = CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE h_;
};

void WriteAll(HANDLE file, std::string_view bytes, const String& path) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    // WriteFile takes a 32-bit count, so data goes out in pieces of at most 1 GiB: 2.5 GiB takes
    // at least three calls.
    DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteFile(file, p, chunk, &written, nullptr)) RaiseFileError("cannot write", path, GetLastError());
    p += written;
    left -= written;
  }
}

DWORD Attributes(const String& path) { return GetFileAttributesW(Wide(path)); }

}  // namespace

String SystemTempPath() {
  wchar_t buffer[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  // A result above MAX_PATH is the size needed, not a length written, so the buffer cannot be
  // used.
  if (n == 0 || n > MAX_PATH) return u"C:\\";
  return String(reinterpret_cast<const char16_t*>(buffer), n);
}

std::optional<String> DriveRoot(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  String root{static_cast<char16_t>(letter), u':', kPathDelim};
  UINT type = GetDriveTypeW(Wide(root));
  if (type == DRIVE_NO_ROOT_DIR || type == DRIVE_UNKNOWN) return std::nullopt;
  return root;
}

std::filesystem::path NativePath(const String& path) {
  return std::filesystem::path(std::wstring(path.begin(), path.end()));
}

bool FileExists(const String& path) {
  DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const String& path) {
  DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool ForceDirectories(const String& path) {
  std::error_code ec;
  std::filesystem::create_directories(NativePath(path), ec);
  return DirectoryExists(path);
}

// The folder's access rules are those it inherits: under the user's profile
// (the temporary directory's usual place) they are the user's alone. Whose
// the folder is is not asked here.
String MakePrivateFolder(const String& path) {
  if (!DirectoryExists(path)) ForceDirectories(path);
  const DWORD a = Attributes(path);
  if (a == INVALID_FILE_ATTRIBUTES) return ErrorText(GetLastError());
  // The attributes are the link's own, and a link to a folder also carries the directory flag, so
  // this test comes first.
  if (a & FILE_ATTRIBUTE_REPARSE_POINT) return u"is a link";
  if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return u"is not a folder";
  return String();
}

std::string ReadFileBytes(const String& path) {
  File file(CreateFileW(Wide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) {
    // DirectoryExists makes a system call of its own, so the error is saved before it. Opened this
    // way a folder is refused, and the wording then differs from that for a missing file.
    DWORD err = GetLastError();
    RaiseFileError(DirectoryExists(path) ? "cannot read" : "cannot open", path, err);
  }
  std::string out;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file.Get(), &size) && size.QuadPart > 0) out.reserve(static_cast<size_t>(size.QuadPart));
  char buf[65536];
  while (true) {
    DWORD n = 0;
    if (!ReadFile(file.Get(), buf, sizeof buf, &n, nullptr)) RaiseFileError("cannot read", path, GetLastError());
    if (n == 0) break;
    out.append(buf, n);
  }
  return out;
}

void WriteFileBytes(const String& path, std::string_view bytes) {
  // Share mode 0 keeps others from opening the file until it is closed. CREATE_ALWAYS empties an
  // existing file, so a failed write does not bring its content back.
  File file(CreateFileW(Wide(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) RaiseFileError("cannot create", path, GetLastError());
  WriteAll(file.Get(), bytes, path);
  if (!file.Close()) RaiseFileError("cannot write", path, GetLastError());
}

String TempPathBeside(const String& path) {
  static std::atomic<unsigned> counter{0};
  return path + u".tmp" + IntToStr(static_cast<int64_t>(GetCurrentProcessId())) + u"_" +
         IntToStr(static_cast<int64_t>(counter++));
}

void MoveFileInto(const String& from, const String& path, Existing existing) {
  // Without the replace flag the move fails where the target exists, which is what Existing::Keep
  // needs.
  DWORD flags = MOVEFILE_WRITE_THROUGH | (existing == Existing::Replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!MoveFileExW(Wide(from), Wide(path), flags))
    RaiseFileError(existing == Existing::Replace ? "cannot replace" : "cannot create", path, GetLastError());
}

bool RemoveFile(const String& path) { return DeleteFileW(Wide(path)) != 0; }

void WriteFileAtomic(const String& path, std::string_view bytes, Existing existing) {
  String temp = TempPathBeside(path);
  {
    // Opened without sharing, the file cannot be renamed or deleted while this handle is open. The
    // block therefore ends before the move, and the failure paths close the handle before
    // deleting.
    File file(CreateFileW(Wide(temp), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) RaiseFileError("cannot create", path, GetLastError());
    try {
      WriteAll(file.Get(), bytes, path);
    } catch (...) {
      file.Close();
      DeleteFileW(Wide(temp));
      throw;
    }
    if (!FlushFileBuffers(file.Get()) || !file.Close()) {
      DWORD err = GetLastError();
      file.Close();
      DeleteFileW(Wide(temp));
      RaiseFileError("cannot write", path, err);
    }
  }
  try {
    MoveFileInto(temp, path, existing);
  } catch (...) {
    DeleteFileW(Wide(temp));
    throw;
  }
}

AppendFile::AppendFile(const String& path) : path_(path) {
  // With FILE_APPEND_DATA alone, each write lands at the current end of the file, even if another
  // writer has added to it.
  HANDLE h = CreateFileW(Wide(path), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) RaiseFileError("cannot open", path, GetLastError());
  handle_ = reinterpret_cast<intptr_t>(h);
}

AppendFile::~AppendFile() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

void AppendFile::Write(std::string_view bytes) { WriteAll(reinterpret_cast<HANDLE>(handle_), bytes, path_); }

}  // namespace hr
