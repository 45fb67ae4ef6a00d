// The client runtime in WSDL mode against the service itself: it reads the
// service's own description and calls the port that description names.
#include <gtest/gtest.h>

#include <string>

#include "client/hr_web_service.h"
#include "platform/soap/soap.h"
#include "service/demo_data.h"
#include "service/service_test_support.h"

namespace hr {
namespace {

TEST(ServiceDescription, ClientInWsdlModeCallsTheServiceThroughIt) {
  testing::RunningService running;
  const std::string address =
      "http://127.0.0.1:" + std::to_string(running.port()) + "/HRWebApp1/NoLogin/HRWebService.asmx";
  THTTPRIO rio;
  const auto service = GetHRWebServiceSoap(true, FromUtf8(address + "?wsdl"), &rio);
  EXPECT_EQ(service->GetApplicationId(), u"HRDEMO-0001");
  EXPECT_EQ(service->Login(FromUtf8(kDemoUser), u"demo"), kDemoPerson);
  EXPECT_EQ(service->Login(FromUtf8(kDemoUser), u"wrong"), 0);
}

}  // namespace
}  // namespace hr
