// The language string table: translated labels kept in a local text file, one
// line "code,language,text,flag" per entry, read once per loaded module and
// extended with labels fetched from the server.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/strings/string_list.h"
#include "platform/text/text.h"

namespace hr {

// The table's lines in file order, malformed and empty ones included. Absent
// until the first lookup or addition.
extern std::unique_ptr<TStringList> LangTable;

// Where the number that names the language file comes from. The client unit
// points it at the client that last connected; LangFileLanguageScope stands in
// for a call when no client has connected in this module.
void SetLangFileLanguageSource(std::function<std::optional<int32_t>()> source);

class LangFileLanguageScope {
 public:
  explicit LangFileLanguageScope(int32_t language_index);
  ~LangFileLanguageScope();
  LangFileLanguageScope(const LangFileLanguageScope&) = delete;
  LangFileLanguageScope& operator=(const LangFileLanguageScope&) = delete;

 private:
  std::optional<int32_t> previous_;
};

// "lang_N.txt" for a number above 0, else "lang.txt".
String LangFileName(int32_t language_index);
// The file in InstallDir when it exists there, else in UserDataDir. The folders
// are found first when no connect has set them yet.
String LangFilePath();

// text becomes the translation of code for language (decimal text), or code
// itself when the table has none. The first matching line wins.
void GetLangText(const String& code, const String& language, String& text);

// Appends "code,language,text,0" unless a line begins with "code,language", and
// rewrites the whole file. A failed write shows its message; the line stays in
// the table. Nothing is added when code, language or text holds a control
// character (C0 or C1, DEL, U+2028, U+2029): the file keeps one label per line
// whatever the server sends, and such a label is never read back from it (the
// caller has the server's text for this call; the next lookup asks again).
void AddLangText(const String& code, const String& language, const String& text);

// Clears list and fills it with the pieces of text between separators, each
// trimmed; what follows the last separator is added unchanged when not empty.
void SplitToList(StringView text, TStringList& list, StringView separator);

// Drops the table so the next use reads the file again (module unload, tests).
void ResetLangTable();

}  // namespace hr
