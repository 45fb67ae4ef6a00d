// The language file is read as it lies on disk, whoever wrote it. The input is
// a separator for SplitToList, a NUL, then the file's bytes.
#include <cstdint>

#include "environment/lang_table.h"
#include "environment/work_dirs.h"
#include "fuzz/fuzz_env.h"
#include "fuzz/fuzz_input.h"
#include "platform/fs/fs.h"

namespace {

using namespace hr;

constexpr int kLookedUpLines = 16;

size_t Occurrences(StringView text, StringView separator) {
  size_t n = 0;
  for (size_t at = text.find(separator); at != StringView::npos; at = text.find(separator, at + separator.size()))
    ++n;
  return n;
}

// The first line of the table that answers code and language, found the slow way.
String ExpectedText(const TStringList& lines, const String& code, const String& language) {
  TStringList fields;
  for (const String& line : lines.Lines()) {
    SplitToList(line, fields, u",");
    if (fields.Count() >= 3 && fields[0] == code && fields[1] == language) return fields[2];
  }
  return code;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("HR_ANSI_CODEPAGE", "CP936", 1);
  fuzz::InstallQuietHost();
  InstallDir = fuzz::ScratchFolder();
  UserDataDir = fuzz::ScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  const String separator = FromUtf8(in.Piece());
  const std::string_view file = in.Rest();

  TStringList lines;
  lines.SetText(TStringList::DecodeFileText(file));

  TStringList fields;
  for (const String& line : lines.Lines()) {
    SplitToList(line, fields, separator);
    if (!separator.empty()) {
      size_t cuts = Occurrences(line, separator);
      HR_FUZZ_CHECK(static_cast<size_t>(fields.Count()) == cuts || static_cast<size_t>(fields.Count()) == cuts + 1);
    }
  }

  const String path = fuzz::ScratchFolder() + u"lang.txt";
  WriteFileBytes(path, file);
  ResetLangTable();
  const int shown = fuzz::MessagesShown();

  // A code no line can hold (fields are trimmed of control characters); this
  // first lookup reads the file.
  String text;
  GetLangText(u"\x01", u"0", text);
  HR_FUZZ_CHECK(text == u"\x01");
  int looked_up = 0;
  for (const String& line : lines.Lines()) {
    if (looked_up++ == kLookedUpLines) break;
    SplitToList(line, fields, u",");
    if (fields.Count() < 2) continue;
    GetLangText(fields[0], fields[1], text);
    HR_FUZZ_CHECK(text == ExpectedText(lines, fields[0], fields[1]));
  }
  HR_FUZZ_CHECK(LangTable && LangTable->Count() == lines.Count());

  // An addition rewrites the file with every line it read, the new one last.
  const int before = LangTable->Count();
  AddLangText(u"FUZZ01", u"7", u"added");
  HR_FUZZ_CHECK(fuzz::MessagesShown() == shown);
  TStringList reread;
  reread.LoadFromFile(path);
  HR_FUZZ_CHECK(reread.Count() == LangTable->Count());
  HR_FUZZ_CHECK(reread.Count() == before || reread.Count() == before + 1);
  GetLangText(u"FUZZ01", u"7", text);
  HR_FUZZ_CHECK(text == ExpectedText(*LangTable, u"FUZZ01", u"7"));
  return 0;
}
