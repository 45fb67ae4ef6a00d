#include "environment/lang_table.h"

#include <optional>
#include <unordered_map>

#include "environment/work_dirs.h"
#include "platform/failure/failure.h"
#include "platform/fs/fs.h"
#include "platform/host/host.h"

namespace hr {

std::unique_ptr<TStringList> LangTable;

namespace {

std::function<std::optional<int32_t>()> g_language_source;
std::optional<int32_t> g_language_override;

// Key of the first line that answers each pair; kept in step with LangTable,
// which only ever grows at its end.
std::unordered_map<String, size_t> g_first_match;

// The code's length, ":", the code, the language. A file may hold any
// character, NUL included, so no separator alone could keep two pairs apart.
String Key(StringView code, StringView language) {
  String key = IntToStr(static_cast<int64_t>(code.size()));
  key += u':';
  key += code;
  key += language;
  return key;
}

void IndexLine(size_t index) {
  TStringList fields;
  SplitToList((*LangTable)[static_cast<int>(index)], fields, u",");
  if (fields.Count() < 3) return;
  g_first_match.try_emplace(Key(fields[0], fields[1]), index);
}

// What could end a line of the file or change what a terminal shows: C0 and
// C1 controls, DEL, the line and paragraph separators.
bool HoldsControl(StringView text) {
  for (char16_t c : text)
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) return true;
  return false;
}

int32_t FileLanguage() {
  if (g_language_override) return *g_language_override;
  if (g_language_source)
    if (auto index = g_language_source()) return *index;
  return 0;
}

void EnsureTable() {
  if (LangTable) return;
  LangTable = std::make_unique<TStringList>();
  g_first_match.clear();
  try {
    LangTable->LoadFromFile(LangFilePath());
  } catch (const std::exception&) {
    // A missing or unreadable file is an empty table.
  }
  for (size_t i = 0; i < static_cast<size_t>(LangTable->Count()); ++i) IndexLine(i);
}

}  // namespace

void SetLangFileLanguageSource(std::function<std::optional<int32_t>()> source) {
  g_language_source = std::move(source);
}

LangFileLanguageScope::LangFileLanguageScope(int32_t language_index) : previous_(g_language_override) {
  g_language_override = language_index;
}

LangFileLanguageScope::~LangFileLanguageScope() { g_language_override = previous_; }

String LangFileName(int32_t language_index) {
  if (language_index > 0) return u"lang_" + IntToStr(language_index) + u".txt";
  return u"lang.txt";
}

String LangFilePath() {
  if (InstallDir.empty() && UserDataDir.empty()) InitClientDirs();
  String name = LangFileName(FileLanguage());
  if (!InstallDir.empty() && FileExists(InstallDir + name)) return InstallDir + name;
  return UserDataDir + name;
}

void GetLangText(const String& code, const String& language, String& text) {
  EnsureTable();
  text = code;
  auto hit = g_first_match.find(Key(code, language));
  if (hit == g_first_match.end()) return;
  TStringList fields;
  SplitToList((*LangTable)[static_cast<int>(hit->second)], fields, u",");
  text = fields[2];
}

void AddLangText(const String& code, const String& language, const String& text) {
  String path = LangFilePath();
  EnsureTable();
  if (HoldsControl(code) || HoldsControl(language) || HoldsControl(text)) return;
  String prefix = code + u"," + language;
  for (const String& line : LangTable->Lines())
    if (line.starts_with(prefix)) return;
  LangTable->Add(prefix + u"," + text + u",0");
  IndexLine(static_cast<size_t>(LangTable->Count() - 1));
  try {
    LangTable->SaveToFile(path);
  } catch (const std::exception& e) {
    ShowMessage(MessageOf(e));
  }
}

void SplitToList(StringView text, TStringList& list, StringView separator) {
  list.Clear();
  StringView rest = text;
  while (true) {
    size_t at = rest.find(separator);
    if (at == StringView::npos || separator.empty()) break;
    list.Add(Trim(rest.substr(0, at)));
    rest = rest.substr(at + separator.size());
  }
  if (!rest.empty()) list.Add(String(rest));
}

void ResetLangTable() {
  LangTable.reset();
  g_first_match.clear();
}

}  // namespace hr
