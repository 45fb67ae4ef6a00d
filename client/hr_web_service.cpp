#include "client/hr_web_service.h"

#include <iterator>
#include <mutex>

#include "client/hr_web_service_operations.h"

namespace hr {
namespace {

constexpr const char* kNamespace = "Corvanetix WebService";

#define HR_ENUM(name) name,
enum class Op { HR_WEB_SERVICE_OPERATIONS(HR_ENUM, HR_ENUM) };
#undef HR_ENUM

#define HR_NAME(name) #name,
constexpr const char* kOperations[] = {HR_WEB_SERVICE_OPERATIONS(HR_NAME, HR_NAME)};
#undef HR_NAME
static_assert(std::size(kOperations) == 93);

// The contract over a remote-invocation object: each method puts its
// operation's name and its parameters, named as declared, on the wire.
class HRWebServiceSoapImpl final : public HRWebServiceSoap {
 public:
  explicit HRWebServiceSoapImpl(TRIOBinding binding) : binding_(std::move(binding)) {}

  const TGUID& InterfaceId() const override { return IID; }
  std::shared_ptr<IInvokable> QueryInterface(const TGUID& iid) override;

  std::string QueryUtf8(const String& sqlText, TSoapTextSink* decoder, bool& decoded) const {
    TSoapAnswer answer = binding_.Invoke(
        {kOperations[static_cast<size_t>(Op::D_ExecuteQueryWithNoFielInfo)], {{"sqlText", sqlText}}, decoder});
    decoded = answer.SinkTookText();
    return std::move(answer).TakeUtf8();
  }

  int32_t Login(const String& user, const String& pasword) override {
    return Call(Op::Login, {{"user", user}, {"pasword", pasword}}).Int();
  }
  String DecryptStr(const String& S) override { return Call(Op::DecryptStr, {{"S", S}}).Text(); }
  void ExecuteNonQueryMuti(const String& aCommandText, const String& connString,
                           String& ExecuteNonQueryMutiResult, String& ErroString) override {
    const TSoapAnswer a =
        Call(Op::ExecuteNonQueryMuti, {{"aCommandText", aCommandText}, {"connString", connString}});
    ExecuteNonQueryMutiResult = a.Text("ExecuteNonQueryMutiResult");
    ErroString = a.Text("ErroString");
  }
  void D_ExecuteQueryWithFielInfo(const String& sqlText, int32_t ReturnWithFieldInfo,
                                  String& D_ExecuteQueryWithFielInfoResult,
                                  TByteDynArray& FieldList) override {
    const TSoapAnswer a = Call(Op::D_ExecuteQueryWithFielInfo,
                               {{"sqlText", sqlText}, {"ReturnWithFieldInfo", ReturnWithFieldInfo}});
    D_ExecuteQueryWithFielInfoResult = a.Text("D_ExecuteQueryWithFielInfoResult");
    FieldList = a.Bytes("FieldList");
  }
  void D_ExecuteCatchQueryWithFielInfo(const String& sqlText, int32_t ReturnWithFieldInfo,
                                       String& D_ExecuteCatchQueryWithFielInfoResult,
                                       TByteDynArray& FieldList, String& ExeId,
                                       int32_t& RecCount) override {
    const TSoapAnswer a = Call(Op::D_ExecuteCatchQueryWithFielInfo,
                               {{"sqlText", sqlText}, {"ReturnWithFieldInfo", ReturnWithFieldInfo}});
    D_ExecuteCatchQueryWithFielInfoResult = a.Text("D_ExecuteCatchQueryWithFielInfoResult");
    FieldList = a.Bytes("FieldList");
    ExeId = a.Text("ExeId");
    RecCount = a.Int("RecCount");
  }
  void D_GetFieldDataSet(const String& TableName, TByteDynArray& FieldList) override {
    FieldList = Call(Op::D_GetFieldDataSet, {{"TableName", TableName}}).Bytes("FieldList");
  }
  String D_ExecuteQueryWithNoFielInfo(const String& sqlText) override {
    return Call(Op::D_ExecuteQueryWithNoFielInfo, {{"sqlText", sqlText}}).Text();
  }
  void D_ExecuteCatchQueryWithNoFielInfo(const String& sqlText,
                                         String& D_ExecuteCatchQueryWithNoFielInfoResult,
                                         String& ExeId, int32_t& RecCount) override {
    const TSoapAnswer a = Call(Op::D_ExecuteCatchQueryWithNoFielInfo, {{"sqlText", sqlText}});
    D_ExecuteCatchQueryWithNoFielInfoResult = a.Text("D_ExecuteCatchQueryWithNoFielInfoResult");
    ExeId = a.Text("ExeId");
    RecCount = a.Int("RecCount");
  }
  String D_GetCodeLabel(int32_t LanguageIndex, const String& FuncCode) override {
    return Call(Op::D_GetCodeLabel, {{"LanguageIndex", LanguageIndex}, {"FuncCode", FuncCode}}).Text();
  }
  String GetColor(int32_t Code) override { return Call(Op::GetColor, {{"Code", Code}}).Text(); }
  String ExecuteScalar(const String& aCommandText, const String& connString) override {
    return Call(Op::ExecuteScalar, {{"aCommandText", aCommandText}, {"connString", connString}}).Text();
  }
  void GetTableAlarmMsg(const String& TableName, int32_t ChgType, const String& KeyFields,
                        const String& KeyValues, int32_t& IsConstrain, String& Result) override {
    const TSoapAnswer a = Call(Op::GetTableAlarmMsg, {{"TableName", TableName},
                                                      {"ChgType", ChgType},
                                                      {"KeyFields", KeyFields},
                                                      {"KeyValues", KeyValues}});
    IsConstrain = a.Int("IsConstrain");
    Result = a.Text("Result");
  }
  bool SaveFile(const TByteDynArray& FieBin, const String& SessionID) override {
    return Call(Op::SaveFile, {{"FieBin", FieBin}, {"SessionID", SessionID}}).Bool();
  }
  TByteDynArray GetFileFormSvc(const String& FileName, const String& Folder) override {
    return Call(Op::GetFileFormSvc, {{"FileName", FileName}, {"Folder", Folder}}).Bytes();
  }
  bool GetIsOracle() override { return Call(Op::GetIsOracle, {}).Bool(); }
  String GetApplicationId() override { return Call(Op::GetApplicationId, {}).Text(); }

#define HR_GENERIC(name) \
  TSoapAnswer name(const TSoapParams& params) override { return Call(Op::name, params); }
#define HR_TYPED(name)
  HR_WEB_SERVICE_OPERATIONS(HR_GENERIC, HR_TYPED)
#undef HR_TYPED
#undef HR_GENERIC

 private:
  TSoapAnswer Call(Op op, TSoapParams params) const {
    return binding_.Invoke({kOperations[static_cast<size_t>(op)], std::move(params)});
  }

  TRIOBinding binding_;
};

// The UTF-8 query answer of a bound service; it keeps the service alive and
// leads back to it.
class QueryAnswerText final : public HRQueryAnswerText {
 public:
  explicit QueryAnswerText(std::shared_ptr<HRWebServiceSoapImpl> service) : service_(std::move(service)) {}

  const TGUID& InterfaceId() const override { return IID; }
  std::shared_ptr<IInvokable> QueryInterface(const TGUID& iid) override {
    return iid == HRWebServiceSoap::IID ? service_ : HRQueryAnswerText::QueryInterface(iid);
  }

  std::string D_ExecuteQueryWithNoFielInfo(const String& sqlText) override {
    bool decoded = false;
    return service_->QueryUtf8(sqlText, nullptr, decoded);
  }
  std::string D_ExecuteQueryWithNoFielInfo(const String& sqlText, TSoapTextSink& decoder, bool& decoded) override {
    return service_->QueryUtf8(sqlText, &decoder, decoded);
  }

 private:
  std::shared_ptr<HRWebServiceSoapImpl> service_;
};

std::shared_ptr<IInvokable> HRWebServiceSoapImpl::QueryInterface(const TGUID& iid) {
  if (iid == HRQueryAnswerText::IID)
    return std::make_shared<QueryAnswerText>(std::static_pointer_cast<HRWebServiceSoapImpl>(shared_from_this()));
  return HRWebServiceSoap::QueryInterface(iid);
}

// What every binding of the service sets on its transport, in this order.
void ApplyTransportSettings(THTTPRIO& rio) {
  THTTPReqResp& http = *rio.HTTPWebNode();
  http.MaxSinglePostSize = 1073741824;
  http.Agent = u"Borland SOAP 1.2";
  rio.Converter()->Encoding = u"UTF-8";
  http.UseUTF8InHeader = true;
  http.ConnectTimeout = 180000;
  http.SendTimeout = 180000;
  http.ReceiveTimeout = 6000000;
}

// Also from a static initializer, so the contract is known as soon as the
// library is loaded, as long as anything of this unit is linked in.
const bool kRegisteredAtLoad = (RegisterHRWebServiceSoap(), true);

}  // namespace

void RegisterHRWebServiceSoap() {
  static std::once_flag once;
  std::call_once(once, [] {
    TInvokableClassRegistry& registry = InvRegistry();
    registry.RegisterInterface(HRWebServiceSoap::IID, "HRWebServiceSoap", kNamespace, "utf-8",
                               [](TRIOBinding binding) -> std::unique_ptr<IInvokable> {
                                 return std::make_unique<HRWebServiceSoapImpl>(std::move(binding));
                               });
    registry.RegisterDefaultSOAPAction(HRWebServiceSoap::IID,
                                       std::string(kNamespace) + "/%operationName%");
    registry.RegisterInvokeOptions(HRWebServiceSoap::IID, ioDocument);
  });
}

std::shared_ptr<HRWebServiceSoap> GetHRWebServiceSoap(bool use_wsdl, const String& addr, THTTPRIO* rio) {
  (void)kRegisteredAtLoad;
  RegisterHRWebServiceSoap();
  String address = addr;
  if (address.empty()) {
    address = kHRWebServiceDefaultURL;
    if (use_wsdl) address += u"?wsdl";
  }

  std::shared_ptr<IInvokable> bound;
  THTTPRIO* transport = rio;
  if (transport) {
    bound = transport->GetInterface(HRWebServiceSoap::IID);
  } else {
    // Freed by the returned reference, or at once when binding fails.
    auto created = std::make_unique<THTTPRIO>();
    transport = created.get();
    bound = THTTPRIO::GetInterface(std::move(created), HRWebServiceSoap::IID);
  }
  auto service = std::dynamic_pointer_cast<HRWebServiceSoap>(bound);
  if (!service) throw ESOAPError("the registered implementation is not HRWebServiceSoap");

  ApplyTransportSettings(*transport);
  if (use_wsdl) {
    transport->SetWSDLLocation(address);
    transport->SetService(u"HRWebService");
    transport->SetPort(u"HRWebServiceSoap");
  } else {
    transport->SetURL(address);
  }
  return service;
}

void SetHRWebServiceTrace(std::function<void(std::string_view text)> write) {
  if (!write) {
    SetHttpTrace(nullptr);
    return;
  }
  SetHttpTrace(std::make_shared<const HttpTrace>(HttpTrace{std::move(write), {"pasword"}}));
}

}  // namespace hr
