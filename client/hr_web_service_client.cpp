#include "client/hr_web_service_client.h"

namespace hr {

THRWebServiceClient* CurrentClient = nullptr;
bool IsOracleDB = false;
String CurrentUserName;
String AppTitle;

THRWebServiceClient::THRWebServiceClient(TComponent* owner) : TComponent(owner) {}

// The RIO goes with the component tree; the service reference is dropped first
// so it never outlives the transport it may point to.
THRWebServiceClient::~THRWebServiceClient() {
  Service.reset();
  if (CurrentClient == this) CurrentClient = nullptr;
}

}  // namespace hr
