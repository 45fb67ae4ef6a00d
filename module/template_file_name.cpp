/*
 * Builds the name in three steps whose order matters: forbidden characters, then the trailing run
 * of dots and blanks, then the device check on the result.
 */
#include "module/template_file_name.h"

namespace hr {

namespace {

bool IsForbidden(char16_t c) {
  return c < 0x20 || c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' ||
         c == u'<' || c == u'>' || c == u'|';
}

bool IsDeviceName(StringView stem) {
  String upper = UpperCase(stem);
  static const char16_t* const kDevices[] = {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"};
  for (const char16_t* device : kDevices)
    if (upper == device) return true;
  // Exactly four characters, so "COM10" and "LPT" are ordinary names.
  if (upper.size() != 4 || !(upper.starts_with(u"COM") || upper.starts_with(u"LPT"))) return false;
  const char16_t last = upper[3];
  return (last >= u'0' && last <= u'9') || last == u'\u00B9' || last == u'\u00B2' || last == u'\u00B3';
}

}  // namespace

String TemplateFileName(StringView report_name) {
  String name(report_name);
  for (char16_t& c : name)
    if (IsForbidden(c)) c = u'_';
  // Walks back from the end and stops at the first other character: "Report. ." becomes
  // "Report___".
  for (size_t i = name.size(); i > 0 && (name[i - 1] == u'.' || name[i - 1] == u' '); --i) name[i - 1] = u'_';
  // The part Windows compares with the device names.
  StringView stem = StringView(name).substr(0, name.find(u'.'));
  while (!stem.empty() && stem.back() == u' ') stem.remove_suffix(1);
  // "aux." is already "aux_" here and gets no prefix; "Aux .x" has the stem "Aux" and does.
  if (IsDeviceName(stem)) name.insert(name.begin(), u'_');
  return name + u".cll";
}

}  // namespace hr
