#include "client/labels.h"

#include <optional>

#include "client/connection.h"
#include "client/hr_web_service.h"
#include "environment/lang_table.h"

namespace hr {

void GetLabel(THRWebServiceClient& client, const String& code, String& text) {
  // When the host connected the client itself, no connect has run in this
  // module to name the language file: the client asking names it.
  std::optional<LangFileLanguageScope> file_language;
  if (!CurrentClient) file_language.emplace(client.LanguageIndex);

  String language = IntToStr(client.LanguageIndex);
  GetLangText(code, language, text);
  if (text != code) return;
  if (!CheckConnected(client)) return;
  text = client.Service->D_GetCodeLabel(client.LanguageIndex, code);
  AddLangText(code, language, text);
  if (client.OnAfterCall) client.OnAfterCall(&client);
}

}  // namespace hr
