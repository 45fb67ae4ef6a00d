// THRWebServiceClient: the object through which every server call travels.
//
// The host creates and configures it and hands its address to the module; the
// module's client routines read and write its members directly, so host and
// module are both built from this one declaration. Host and module each link
// their own copy of the client library and of the module-wide values below.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/component/component.h"
#include "platform/text/text.h"

namespace hr {

class HRWebServiceSoap;  // client/hr_web_service.h
class THTTPRIO;          // platform/soap/soap.h

class THRWebServiceClient;

using TStatusEvent = std::function<void(int32_t value, const String& text)>;
// Progress of an HTTP transfer: bytes so far and total bytes (0 when unknown).
using TProgressEvent = std::function<void(int64_t bytes_so_far, int64_t total_bytes)>;
using TNotifyEvent = std::function<void(THRWebServiceClient* sender)>;

using TColor = int32_t;

class THRWebServiceClient : public TComponent {
 public:
  explicit THRWebServiceClient(TComponent* owner = nullptr);
  ~THRWebServiceClient() override;

  // Tag (inherited): 100 switches all server access off.
  String WebServiceURL;
  TStatusEvent OnStatus;
  int32_t LanguageIndex = 0;
  std::shared_ptr<HRWebServiceSoap> Service;
  int32_t UserA0188 = 0;
  TColor ServerColor0 = 0;
  TColor ServerColor1 = 0;
  String UserName;
  String Password;
  TProgressEvent OnReceivingData;
  TProgressEvent OnPostingData;
  String PersonName;
  TNotifyEvent OnAfterCall;
  int32_t ServerVersion = 0;
  bool AnswerBase64 = false;
  bool ServerThreads = false;
  bool PlainAnswers = false;
  bool ZipAnswers = false;
  String ServiceAddress;
  // Owned through the component tree (created with this client as owner).
  THTTPRIO* RIO = nullptr;
  bool Connected = false;
  bool IsOracle = false;
  String ApplicationId;
  bool NextQueryThreaded = false;
};

// Module-wide values of the client unit (one set per loaded copy).
extern THRWebServiceClient* CurrentClient;
extern bool IsOracleDB;
extern String CurrentUserName;
extern String AppTitle;

}  // namespace hr
