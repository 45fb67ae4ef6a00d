// A list of text lines with the platform's text-file loading and saving.
//
// Loading: a byte-order mark selects UTF-8, UTF-16 LE or UTF-16 BE; a file
// without one is read in the ANSI code page. Lines end at CR, LF or CR LF.
// Saving: UTF-8 with a byte-order mark, CR LF after every line, the last too.
// The file is replaced through a new file renamed into place, so a failed save
// leaves the earlier file whole.
#pragma once

#include <string_view>
#include <vector>

#include "platform/text/text.h"

namespace hr {

class TStringList {
 public:
  int Count() const { return static_cast<int>(lines_.size()); }
  const String& operator[](int index) const { return lines_.at(static_cast<size_t>(index)); }
  String& operator[](int index) { return lines_.at(static_cast<size_t>(index)); }
  void Add(String line) { lines_.push_back(std::move(line)); }
  void Clear() { lines_.clear(); }
  const std::vector<String>& Lines() const { return lines_; }

  // Raises EFileError when the file cannot be read; the list is then unchanged.
  void LoadFromFile(const String& path);
  // Raises EFileError when the file cannot be written.
  void SaveToFile(const String& path) const;

  // Replaces the content with the lines of text already decoded.
  void SetText(StringView text);
  // The bytes SaveToFile writes.
  std::string SavedBytes() const;
  // Decodes a whole file's bytes by the loading rules above.
  static String DecodeFileText(std::string_view bytes);

 private:
  std::vector<String> lines_;
};

}  // namespace hr
