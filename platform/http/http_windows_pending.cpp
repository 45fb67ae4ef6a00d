// The Windows transport (WinHTTP) is not written yet; until it is, an exchange
// fails with a message that says so instead of the build failing to link.
#include "platform/http/http.h"

namespace hr {
namespace {

class PendingTransport final : public HttpTransport {
 public:
  HttpResponse Send(const HttpRequest&, const HttpCallOptions&) override {
    throw ETransportError("HTTP is not available in this build (WinHTTP transport pending)", false);
  }
};

}  // namespace

std::unique_ptr<HttpTransport> NewHttpTransport() { return std::make_unique<PendingTransport>(); }

}  // namespace hr
