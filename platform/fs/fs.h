// Files and folders as the system sees them. Paths are String text with the
// platform's separator (kPathDelim): "\" on Windows, "/" elsewhere.
#pragma once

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

std::filesystem::path NativePath(const String& path);

// The whole content of a file. Raises EFileError when it cannot be read.
std::string ReadFileBytes(const String& path);

// Replaces the file with bytes: written to a new file beside it and renamed into
// place, so a failed write leaves any earlier file whole. Raises EFileError.
void WriteFileAtomic(const String& path, std::string_view bytes);

// Writes bytes to the file, replacing it in place. Raises EFileError.
void WriteFileBytes(const String& path, std::string_view bytes);

}  // namespace hr
