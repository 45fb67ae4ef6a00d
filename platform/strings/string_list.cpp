/*
 * Turns file bytes into lines and back: loading decodes the bytes and splits the text, and saving
 * writes exactly what SavedBytes builds.
 */
#include "platform/strings/string_list.h"

#include "platform/fs/fs.h"

namespace hr {

String TStringList::DecodeFileText(std::string_view bytes) {
  // substr stops at the end, so a file shorter than the mark simply does not match.
  auto starts = [&](std::string_view bom) { return bytes.substr(0, bom.size()) == bom; };
  if (starts("\xEF\xBB\xBF")) return Decode(bytes.substr(3), "UTF-8");
  if (starts("\xFF\xFE")) return Decode(bytes.substr(2), "UTF-16LE");
  if (starts("\xFE\xFF")) return Decode(bytes.substr(2), "UTF-16BE");
  return FromAnsi(bytes);
}

void TStringList::SetText(StringView text) {
  std::vector<String> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c != u'\r' && c != u'\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  // Text after the last break is a line, but a final break adds no empty one: "x\r\n" gives one
  // line, "x\n\n" two.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  lines_ = std::move(lines);
}

void TStringList::LoadFromFile(const String& path) { SetText(DecodeFileText(ReadFileBytes(path))); }

std::string TStringList::SavedBytes() const {
  std::string out = "\xEF\xBB\xBF";
  for (const String& line : lines_) {
    out += ToUtf8(line);
    out += "\r\n";
  }
  return out;
}

void TStringList::SaveToFile(const String& path) const { WriteFileAtomic(path, SavedBytes()); }

}  // namespace hr
