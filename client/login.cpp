#include "cipher/crack.h"
#include "client/hr_web_service.h"
#include "client/query.h"
#include "environment/work_dirs.h"
#include "platform/failure/failure.h"
#include "platform/fs/fs.h"

namespace hr {

namespace {

// The service address for later sessions of the client, enciphered. The file
// is a convenience: a failure to make it (no cipher keys configured, a folder
// that cannot be written) leaves the login as it is. A file that already says
// the same is left alone: every login stores the address, and a rewrite, made
// durable before it replaces the file, would cost each one a wait on the disk.
void StoreServiceAddress(const THRWebServiceClient& client) {
  try {
    const AnsiString text = CrackEncryptStr(ToAnsi(Trim(client.WebServiceURL))) + "\r\n";
    const String file = InstallDir + u"WebService.cfg";
    if (FileExists(file) && ReadFileBytes(file) == text) return;
    WriteFileAtomic(file, text);
  } catch (const std::exception&) {
  }
}

String DefaultTitle(int32_t language_index) {
  return language_index == 1 ? u"岚栖人力资源管理软件" : u"Vantrelle Soft Dialog";
}

}  // namespace

int32_t ClientLogin(THRWebServiceClient& client, const String& user_name, const String& password) {
  if (!client.Service) throw Exception(std::string_view("the client is not connected to a service"));
  int32_t n = client.Service->Login(user_name, password);
  client.UserA0188 = n;
  client.UserName = user_name;
  CurrentUserName = user_name;
  client.Password = password;
  StoreServiceAddress(client);

  client.PlainAnswers = client.Service->DecryptStr(u"IS68") == u"1";
  client.ServerThreads = client.Service->DecryptStr(u"ISServerThread") == u"1";
  client.AnswerBase64 = true;
  client.ZipAnswers = false;
  client.ServerVersion = 201112;

  String title = Trim(client.Service->ExecuteScalar(u"SOFTTITLE", String()));
  if (title.starts_with(u"SOFTTITLE")) {
    client.ServerVersion = 201204;
    AppTitle = ReplaceAll(title, u"SOFTTITLE", u"", true);
  } else {
    AppTitle = DefaultTitle(client.LanguageIndex);
  }

  ExecScalar(client, u"select A0101 from A01Short where A0188=" + IntToStr(n), String(), client.PersonName);
  return n;
}

}  // namespace hr
