/*
 * Builds a client's SOAP binding, proves it with a first call and keeps the cause when that fails.
 * Connect discards the old binding, creates a transport, binds the service to it and sets
 * Connected once GetApplicationId has answered; after that it reads the colours, installs the
 * host's handlers and makes this client the CurrentClient. CheckConnected is the gate before a
 * call and runs Connect only when needed.
 */
#include "client/connection.h"

#include "client/call_failure.h"
#include "client/hr_web_service.h"
#include "environment/lang_table.h"
#include "environment/net_names.h"
#include "environment/work_dirs.h"
#include "platform/failure/failure.h"
#include "platform/host/host.h"
#include "platform/soap/soap.h"

namespace hr {

namespace {

// Frees the old binding. Its service reference goes with it, so nothing is left
// that could reach the discarded transport.
void DiscardBinding(THRWebServiceClient& client) {
  client.Service.reset();
  if (!client.RIO) return;
  try {
    client.RIO->DetachHTTPWebNode();
    client.RIO->DetachConverter();
    delete client.RIO;
  } catch (const std::exception&) {
  }
  client.RIO = nullptr;
}

void ReadServerColors(THRWebServiceClient& client) {
  // The first answer that is no colour ends the reading: what was read before
  // it is kept.
  auto read = [&](int32_t code, TColor& into) {
    String text = client.Service->GetColor(code);
    TColor color = 0;
    if (!IdentToColor(Trim(text), color)) throw EConvertError(u"'" + text + u"' is not a valid colour");
    // Assigned only after the conversion succeeded. If code 0 fails, code 1 is not asked for and
    // both colours keep their earlier values.
    into = color;
  };
  try {
    read(0, client.ServerColor0);
    read(1, client.ServerColor1);
  } catch (const std::exception&) {
  }
}

}  // namespace

std::shared_ptr<HRWebServiceSoap> GetService(THRWebServiceClient& client) { return client.Service; }

void Connect(THRWebServiceClient& client, const String& user_name, const String& password) {
  InitClientDirs();
  client.Connected = false;
  client.LastFailure = {};
  DiscardBinding(client);

  client.RIO = new THTTPRIO(&client);
  THTTPReqResp* web_node = client.RIO->HTTPWebNode();
  web_node->Name = u"HTTPWebNode_" + NewRequestId();
  web_node->UseUTF8InHeader = true;
  try {
    web_node->UserName = user_name;
    web_node->Password = password;
    if (client.WebServiceURL.empty()) {
      client.LastFailure = {TCallFailure::kNoAddress, u"no service address is set"};
      Host().MessageBox(u"您必须先设置WEBSERVICE的URL地址!", u"提示", MsgIcon::Error);
      return;
    }
    client.RIO->SetService(u"ZUDuvavuv");
    client.RIO->SetPort(u"ZUDuvavuvSoap");
  } catch (const std::exception& e) {
    ShowMessage(MessageOf(e));
  }
  // Stops the case where the block above threw before it reached its own return for an empty
  // address.
  if (client.WebServiceURL.empty()) return;

  UrlHostToIP(client.WebServiceURL, client.ServiceAddress);
  try {
    client.Service = GetHRWebServiceSoap(false, client.WebServiceURL, client.RIO);
  } catch (const std::exception& e) {
    client.Service.reset();
    client.LastFailure = FailureOf(e);
  }

  client.Connected = false;
  // Zero or less leaves the node's own timeouts in place. The limits are set before
  // GetApplicationId, so they already bound the first call.
  if (client.CallTimeout > 0) {
    web_node->ConnectTimeout = client.CallTimeout;
    web_node->SendTimeout = client.CallTimeout;
    web_node->ReceiveTimeout = client.CallTimeout;
  }
  try {
    // Binding failed above, so LastFailure already holds the cause.
    if (!client.Service) return;
    client.ApplicationId = client.Service->GetApplicationId();
    client.Connected = true;
  } catch (const std::exception& e) {
    client.LastFailure = FailureOf(e);
    return;
  }

  ReadServerColors(client);
  // Installed after the first call and the colours, so the host's handlers do not see that
  // traffic.
  if (client.OnReceivingData) web_node->OnReceivingData = client.OnReceivingData;
  if (client.OnPostingData) web_node->OnPostingData = client.OnPostingData;

  CurrentClient = &client;
  SetLangFileLanguageSource([]() -> std::optional<int32_t> {
    // Looks at CurrentClient each time it runs, so the language follows whichever client connected
    // last.
    if (!CurrentClient) return std::nullopt;
    return CurrentClient->LanguageIndex;
  });

  bool oracle = client.Service->GetIsOracle();
  IsOracleDB = oracle;
  client.IsOracle = oracle;
}

bool CheckConnected(THRWebServiceClient& client) {
  // Tested before Connected, so Tag 100 shuts out even a client that is already connected.
  if (client.Tag == 100) return false;
  if (client.Connected) return true;
  Connect(client, String(), String());
  return client.Connected;
}

}  // namespace hr
