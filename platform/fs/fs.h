// Files and folders as the system sees them. Paths are String text with the
// platform's separator (kPathDelim): "\" on Windows, "/" elsewhere.
//
// Files this seam creates are private to the user: on Linux mode 0600 whatever
// the umask (the templates, WebService.cfg, the language files and the trace
// hold what other users of the machine must not read or change). On Windows
// they take the access rules of their folder, as the system gives them; the
// user's own profile folders (the temporary directory among them) are private.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/text.h"

namespace hr {

#ifdef _WIN32
inline constexpr char16_t kPathDelim = u'\\';
#else
inline constexpr char16_t kPathDelim = u'/';
#endif

// The system's temporary path as it reports it (Linux: TMPDIR, else /tmp;
// Windows: GetTempPathW). It may or may not end with a separator.
String SystemTempPath();

// The folder standing for drive letter (C, D, E, F or H), ending with a
// separator, or nothing when that drive does not exist. Linux: the folders
// HR_DRIVES names; Windows: the drive's own root ("C:\").
std::optional<String> DriveRoot(char letter);

bool FileExists(const String& path);
bool DirectoryExists(const String& path);
// Creates the folder with every missing parent; answers whether it exists afterwards.
bool ForceDirectories(const String& path);

// Makes path a folder private to this user, creating it (and missing parents)
// when it is missing: on Linux mode 0700 whatever the umask. An existing one
// is taken only when it is not a symbolic link (on Windows: not a reparse
// point, a link or junction) and, on Linux, belongs to this user (then it is
// narrowed to 0700). Answers empty when the folder can be used, else why not
// ("is a symbolic link", "belongs to another user", the system's reason).
String MakePrivateFolder(const String& path);

std::filesystem::path NativePath(const String& path);

// The whole content of a file. Raises EFileError when it cannot be read.
std::string ReadFileBytes(const String& path);

// What a move into place does with a file already at the path.
enum class Existing { Replace, Keep };

// Puts bytes at path: written to a new file beside it and moved into place, so
// a failed write leaves no half file and any earlier file whole. With Keep, a
// file already at path stays as it was and the call raises (the test and the
// move are one step). Raises EFileError.
void WriteFileAtomic(const String& path, std::string_view bytes, Existing existing = Existing::Replace);

// A name in path's folder for a file to be written first and moved into path:
// no other call in this process or another process gets it.
String TempPathBeside(const String& path);
// Moves the file at from to path in one step, path's earlier file replaced or
// kept as existing says; from stays where it was when the move fails. Raises
// EFileError.
void MoveFileInto(const String& from, const String& path, Existing existing);
// Removes the file; false when there was none or it cannot be removed.
bool RemoveFile(const String& path);

// Writes bytes to the file, replacing it in place. Raises EFileError.
void WriteFileBytes(const String& path, std::string_view bytes);

// A file open for appending, created when missing; what is written goes to the
// file at once. Raises EFileError.
class AppendFile {
 public:
  explicit AppendFile(const String& path);
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  void Write(std::string_view bytes);

 private:
  String path_;
  intptr_t handle_;
};

}  // namespace hr
