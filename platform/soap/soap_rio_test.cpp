/*
 * Exercises THTTPRIO and the invocation registry with a one-method contract and a test server that
 * records requests. Before each fixture test the contract is registered and the Echo answer
 * prepared, since a rio can only hand out an interface whose IID is registered. The tests then
 * alter the rio between calls on the same interface and judge by the error text and by how many
 * requests reached the server.
 */
#include <gtest/gtest.h>

#include "platform/soap/soap.h"
#include "platform/soap/testing/soap_test_server.h"

namespace hr {
namespace {

// A small contract of our own, so the runtime is tested apart from the service's.
class IProbe : public IInvokable {
 public:
  static constexpr TGUID IID{"0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0"};
  virtual String Echo(const String& text) = 0;
};

class Probe final : public IProbe {
 public:
  explicit Probe(TRIOBinding binding) : binding_(std::move(binding)) {}
  const TGUID& InterfaceId() const override { return IID; }
  // The name passed here fills the SOAPAction pattern and selects the server's prepared answer, so
  // it has to agree with both.
  String Echo(const String& text) override { return binding_.Invoke({"Echo", {{"text", text}}}).Text(); }

 private:
  TRIOBinding binding_;
};

// The interface has to be registered first, since RegisterInvokeOptions throws std::logic_error
// for an unknown IID. Calling this again replaces the options, so SetUp restores ioDocument after
// a test that chose another.
void RegisterProbe(TIntfInvokeOptions options = ioDocument) {
  InvRegistry().RegisterInterface(IProbe::IID, "IProbe", "urn:probe", "utf-8", [](TRIOBinding b) {
    return std::make_unique<Probe>(std::move(b));
  });
  InvRegistry().RegisterDefaultSOAPAction(IProbe::IID, "urn:probe/%operationName%");
  InvRegistry().RegisterInvokeOptions(IProbe::IID, options);
}

// Sets *gone when the component that owns it is freed.
struct Sentinel : TComponent {
  Sentinel(TComponent* owner, bool* gone) : TComponent(owner), gone_(gone) {}
  ~Sentinel() override { *gone_ = true; }
  bool* gone_;
};

std::shared_ptr<IProbe> AsProbe(std::shared_ptr<IInvokable> intf) {
  return std::dynamic_pointer_cast<IProbe>(std::move(intf));
}

// Returns "no error" when the call succeeds, so a missing exception shows up as a failed text
// comparison.
String MessageOfCall(IProbe& probe) {
  try {
    probe.Echo(u"x");
  } catch (const Exception& e) {
    return e.Message();
  }
  return u"no error";
}

class RioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterProbe();
    server_.Answer("Echo", "echoed");
  }
  SoapTestServer server_;
};

TEST_F(RioTest, InterfaceFailsCleanlyOnceItsRioIsFreedOrStripped) {
  auto rio = std::make_unique<THTTPRIO>();
  rio->SetURL(server_.Address());
  const auto probe = AsProbe(rio->GetInterface(IProbe::IID));
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->Echo(u"x"), u"echoed");
  EXPECT_EQ(server_.LastRequest().Header("SOAPAction"), "\"urn:probe/Echo\"");

  rio->DetachHTTPWebNode();
  EXPECT_EQ(MessageOfCall(*probe), u"THTTPRIO has no HTTP transport");
  // The caller owns this rio and the interface does not keep it alive, so a later call has to
  // throw instead of reaching the freed object.
  rio.reset();
  EXPECT_EQ(MessageOfCall(*probe), u"the remote-invocation object of this interface has been freed");
  // Only the first Echo was sent; both failures came before any request.
  EXPECT_EQ(server_.RequestCount(), 1u);
}

TEST_F(RioTest, InterfaceThatOwnsItsRioFreesItWithTheLastReference) {
  bool gone = false;
  auto rio = std::make_unique<THTTPRIO>();
  // The rio frees the components it owns, so gone turns true when the rio is destroyed.
  new Sentinel(rio.get(), &gone);
  rio->SetURL(server_.Address());
  auto probe = AsProbe(THTTPRIO::GetInterface(std::move(rio), IProbe::IID));
  std::shared_ptr<IInvokable> second = probe->AddRef();
  EXPECT_EQ(probe->QueryInterface(IProbe::IID), second);
  EXPECT_EQ(probe->QueryInterface(TGUID("ffffffff-0000-0000-0000-000000000000")), nullptr);
  probe.reset();
  EXPECT_FALSE(gone);
  EXPECT_EQ(std::dynamic_pointer_cast<IProbe>(second)->Echo(u"x"), u"echoed");
  // The object expression is evaluated before the reference is moved out. No other reference is
  // left, so this ends the interface and its rio.
  second->Release(std::move(second));
  EXPECT_TRUE(gone);
}

TEST_F(RioTest, FailedBindingLeavesAGivenRioAndFreesAnOwnedOneAtOnce) {
  const TGUID unknown("12345678-9abc-def0-1234-56789abcdef0");
  THTTPRIO rio;
  rio.Name = u"Kept";
  EXPECT_THROW(rio.GetInterface(unknown), ESOAPError);
  rio.DetachConverter();
  EXPECT_THROW(rio.GetInterface(IProbe::IID), ESOAPError);
  EXPECT_EQ(rio.Name, u"Kept");
  EXPECT_NE(rio.HTTPWebNode(), nullptr);

  bool gone = false;
  auto owned = std::make_unique<THTTPRIO>();
  new Sentinel(owned.get(), &gone);
  // Without a transport, GetInterface itself throws, and the rio handed over is already destroyed
  // when the next check runs.
  owned->DetachHTTPWebNode();
  EXPECT_THROW(THTTPRIO::GetInterface(std::move(owned), IProbe::IID), ESOAPError);
  EXPECT_TRUE(gone);
}

TEST_F(RioTest, AddressRulesAndWhatACallNeeds) {
  THTTPRIO rio;
  rio.SetWSDLLocation(u"ftp://host/s.asmx?wsdl");
  // An empty URL leaves the description location in place, while the real one set below clears it.
  // The bad scheme is reported by the call, not by the setter.
  rio.SetURL(u"");
  EXPECT_EQ(rio.WSDLLocation(), u"ftp://host/s.asmx?wsdl");
  const auto probe = AsProbe(rio.GetInterface(IProbe::IID));
  EXPECT_EQ(MessageOfCall(*probe),
            u"the service description location \"ftp://host/s.asmx?wsdl\" is not an http or https address");
  rio.SetURL(server_.Address());
  EXPECT_EQ(rio.WSDLLocation(), u"");
  EXPECT_EQ(probe->Echo(u"x"), u"echoed");

  rio.Converter()->Encoding = u"ISO-8859-1";
  EXPECT_EQ(MessageOfCall(*probe), u"the XML converter's encoding ISO-8859-1 is not supported; use UTF-8");
  rio.Converter()->Encoding = u"utf-8";
  THTTPRIO bare;
  EXPECT_EQ(MessageOfCall(*AsProbe(bare.GetInterface(IProbe::IID))), u"THTTPRIO has no service address");
  RegisterProbe(ioDefault);
  EXPECT_EQ(MessageOfCall(*AsProbe(rio.GetInterface(IProbe::IID))),
            u"only document-style SOAP 1.1 calls are supported (IProbe)");
  EXPECT_EQ(server_.RequestCount(), 1u);
}

TEST(InvRegistry, ActionPatternAndRegistrationOrder) {
  TInvokableInterface intf;
  // Each occurrence of the placeholder is replaced, not just the first.
  intf.default_soap_action = "ns/%operationName%#%operationName%";
  EXPECT_EQ(intf.SOAPActionFor("Login"), "ns/Login#Login");
  intf.default_soap_action = "fixed";
  EXPECT_EQ(intf.SOAPActionFor("Login"), "fixed");
  EXPECT_THROW(InvRegistry().RegisterInvokeOptions(TGUID("aaaaaaaa-0000-0000-0000-000000000000"), ioDocument),
               std::logic_error);
  EXPECT_EQ(TGUID("17229D1D-CC62-519F-5157-30689CE2D9D8").ToString(), "17229d1d-cc62-519f-5157-30689ce2d9d8");
  // The last group is one digit short here; below it has the right length but ends in a character
  // that is not hexadecimal.
  EXPECT_THROW(TGUID("17229d1d-cc62-519f-5157-30689ce2d9d"), std::invalid_argument);
  EXPECT_THROW(TGUID("17229d1d-cc62-519f-5157-30689ce2d9dg"), std::invalid_argument);
}

}  // namespace
}  // namespace hr
