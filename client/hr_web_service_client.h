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

// Why the client's last Connect or OpenSQL failed. Both keep their failures to
// themselves, as the system's own callers expect (Connect leaves Connected
// false, OpenSQL a closed dataset); the cause stays here for a host that wants
// to tell its user. Each Connect and OpenSQL clears it first; nothing is
// written on success.
struct TCallFailure {
  enum Kind : int32_t {
    kNone,
    kNoAddress,     // WebServiceURL is empty
    kNoAccess,      // Tag 100, or no transport: the call was never made
    kTransport,     // the exchange failed; text is the transport's reason
    kTimedOut,      // a transport limit ran out; text says which
    kHttpStatus,    // an HTTP error status; http_status, text "HTTP error 404: Not Found"
    kFault,         // the service answered a SOAP fault; text is its fault string
    kCall,          // any other failed call (an answer that is not SOAP, say)
    kRefused,       // the service refused the statement; text is its reason ("SYS:" taken off)
    kBadAnswer,     // the answer could not be loaded; text is the loader's message
    kNotLoggedIn,   // the service answered that the session is not logged in
    kThreadTimeOut  // a threaded query never finished
  };
  // For kBadAnswer: what the answer looked like where that is not what the
  // client's answer flags expected.
  enum Hint : int32_t {
    kNoHint,
    kLooksCiphered,      // hexadecimal cipher text, read as base64 or unwrapped
    kLooksBase64,        // base64 text, deciphered or read unwrapped
    kLooksCompressed,    // a compressed packet without ZipAnswers
    kLooksUnwrapped,     // a bare data packet, unwrapped as if it were wrapped
    kKeysDoNotDecipher,  // cipher text that the configured keys make no packet of
  };
  Kind kind = kNone;
  String text;
  int32_t http_status = 0;
  Hint hint = kNoHint;
};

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
  // Members for the host alone; the module never reads them.
  TCallFailure LastFailure;
  // Milliseconds for each phase of every call (connecting, sending, waiting
  // for and receiving the answer), set on the transport by Connect after the
  // service's own; 0 keeps those.
  int32_t CallTimeout = 0;
};

// Module-wide values of the client unit (one set per loaded copy).
extern THRWebServiceClient* CurrentClient;
extern bool IsOracleDB;
extern String CurrentUserName;
extern String AppTitle;

}  // namespace hr
