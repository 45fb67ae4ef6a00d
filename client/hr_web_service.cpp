#include "client/hr_web_service.h"

#include <iterator>
#include <mutex>

namespace hr {
namespace {

constexpr const char* kNamespace = "Corvanetix WebService";

// Every operation of the contract, in the order of its declaration.
#define HR_WEB_SERVICE_OPERATIONS(X)                                                              \
  X(GetCommonKey) X(Authorize) X(Login) X(RecRemoteIP) X(DecryptStr) X(EncryptStr)                \
  X(ExecuteNonQuery) X(ExecuteNonQueryMuti) X(WriteEvent) X(D_GetLookDataSet) X(D_GetLookList)    \
  X(D_GetLookListEdit) X(D_GetClobFieldDataSet) X(D_ExecuteQueryWithFielInfo)                     \
  X(D_ExecuteCatchQueryWithFielInfo) X(D_GetFieldDataSet) X(D_GetNextPackeg) X(D_CloseConnect)    \
  X(D_ExecuteQueryWithNoFielInfo) X(D_ExecuteCatchQueryWithNoFielInfo) X(D_GetDeptString_All)     \
  X(D_GetDeptString) X(D_GetChildDeptString) X(D_GetCodeLabel) X(D_HaveRight) X(GetFuncRightList) \
  X(GetFuncRightList_1) X(GetFuncList) X(D_GetFuncLabel) X(D_GetGradesOfBM) X(D_ExecuteScalar)    \
  X(D_AnaSQL) X(D_ExecChgProj) X(D_ReadOnlyDept) X(SetGwInterview) X(WriteGWAnlysis) X(AddRole)   \
  X(AutoChangPassWord) X(GetDeptRightStr) X(GetDeptRightStr_All) X(GetClassRightStr)              \
  X(GetRecordRightStr) X(RefreshSubTable) X(GetNeedAddToGZ) X(GetNeedDelFromGZ)                   \
  X(SetKHRYRelation) X(GetGZYM) X(GetColor) X(GetTableSelectRight) X(GetTableFilter)              \
  X(GetTableEditRight) X(GetTableDeleteRight) X(GetTableInsertRight) X(LogMessageEvent)           \
  X(LogErrorEvent) X(GetWebUrl) X(SendEmail) X(SendResume) X(ExecuteScalar)                       \
  X(DE_ExecuteWithQuery) X(GetFieldSetting) X(GetOrderSetting) X(RefreshSessin)                   \
  X(GetTableAlarmMsg) X(DoChgDept) X(RefreshDeptTempTable) X(SaveFile) X(SaveFileToSvc)           \
  X(GetFileFormSvc) X(DelFileOnSvr) X(SaveTrainsFile) X(SaveTrainsFileAppend) X(GetTrainsFile)    \
  X(GetTrainsFileList) X(DelTrainsFile) X(GetClientFile) X(GetClientFile_Zip)                     \
  X(GetClientFileToZip) X(GetClientFileSize) X(GetIsOracle) X(GetFieldProj) X(GetBlobField)       \
  X(GetEmailSubject) X(GetFlowId) X(DecodeQ) X(SetFindPrimaryTables) X(SetDataOpen)               \
  X(SetDataClose) X(GetApplicationId) X(DoDeptToOther) X(DoEmpToOther) X(CheckTowTablesColumn)    \
  X(WriteToA01Chg)

#define HR_ENUM(name) name,
enum class Op { HR_WEB_SERVICE_OPERATIONS(HR_ENUM) };
#undef HR_ENUM

#define HR_NAME(name) #name,
constexpr const char* kOperations[] = {HR_WEB_SERVICE_OPERATIONS(HR_NAME)};
#undef HR_NAME
static_assert(std::size(kOperations) == 93);

// The contract over a remote-invocation object: each method puts its
// operation's name and its parameters, named as declared, on the wire.
class HRWebServiceSoapImpl final : public HRWebServiceSoap {
 public:
  explicit HRWebServiceSoapImpl(TRIOBinding binding) : binding_(std::move(binding)) {}

  const TGUID& InterfaceId() const override { return IID; }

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
  HR_GENERIC(GetCommonKey)
  HR_GENERIC(Authorize)
  HR_GENERIC(RecRemoteIP)
  HR_GENERIC(EncryptStr)
  HR_GENERIC(ExecuteNonQuery)
  HR_GENERIC(WriteEvent)
  HR_GENERIC(D_GetLookDataSet)
  HR_GENERIC(D_GetLookList)
  HR_GENERIC(D_GetLookListEdit)
  HR_GENERIC(D_GetClobFieldDataSet)
  HR_GENERIC(D_GetNextPackeg)
  HR_GENERIC(D_CloseConnect)
  HR_GENERIC(D_GetDeptString_All)
  HR_GENERIC(D_GetDeptString)
  HR_GENERIC(D_GetChildDeptString)
  HR_GENERIC(D_HaveRight)
  HR_GENERIC(GetFuncRightList)
  HR_GENERIC(GetFuncRightList_1)
  HR_GENERIC(GetFuncList)
  HR_GENERIC(D_GetFuncLabel)
  HR_GENERIC(D_GetGradesOfBM)
  HR_GENERIC(D_ExecuteScalar)
  HR_GENERIC(D_AnaSQL)
  HR_GENERIC(D_ExecChgProj)
  HR_GENERIC(D_ReadOnlyDept)
  HR_GENERIC(SetGwInterview)
  HR_GENERIC(WriteGWAnlysis)
  HR_GENERIC(AddRole)
  HR_GENERIC(AutoChangPassWord)
  HR_GENERIC(GetDeptRightStr)
  HR_GENERIC(GetDeptRightStr_All)
  HR_GENERIC(GetClassRightStr)
  HR_GENERIC(GetRecordRightStr)
  HR_GENERIC(RefreshSubTable)
  HR_GENERIC(GetNeedAddToGZ)
  HR_GENERIC(GetNeedDelFromGZ)
  HR_GENERIC(SetKHRYRelation)
  HR_GENERIC(GetGZYM)
  HR_GENERIC(GetTableSelectRight)
  HR_GENERIC(GetTableFilter)
  HR_GENERIC(GetTableEditRight)
  HR_GENERIC(GetTableDeleteRight)
  HR_GENERIC(GetTableInsertRight)
  HR_GENERIC(LogMessageEvent)
  HR_GENERIC(LogErrorEvent)
  HR_GENERIC(GetWebUrl)
  HR_GENERIC(SendEmail)
  HR_GENERIC(SendResume)
  HR_GENERIC(DE_ExecuteWithQuery)
  HR_GENERIC(GetFieldSetting)
  HR_GENERIC(GetOrderSetting)
  HR_GENERIC(RefreshSessin)
  HR_GENERIC(DoChgDept)
  HR_GENERIC(RefreshDeptTempTable)
  HR_GENERIC(SaveFileToSvc)
  HR_GENERIC(DelFileOnSvr)
  HR_GENERIC(SaveTrainsFile)
  HR_GENERIC(SaveTrainsFileAppend)
  HR_GENERIC(GetTrainsFile)
  HR_GENERIC(GetTrainsFileList)
  HR_GENERIC(DelTrainsFile)
  HR_GENERIC(GetClientFile)
  HR_GENERIC(GetClientFile_Zip)
  HR_GENERIC(GetClientFileToZip)
  HR_GENERIC(GetClientFileSize)
  HR_GENERIC(GetFieldProj)
  HR_GENERIC(GetBlobField)
  HR_GENERIC(GetEmailSubject)
  HR_GENERIC(GetFlowId)
  HR_GENERIC(DecodeQ)
  HR_GENERIC(SetFindPrimaryTables)
  HR_GENERIC(SetDataOpen)
  HR_GENERIC(SetDataClose)
  HR_GENERIC(DoDeptToOther)
  HR_GENERIC(DoEmpToOther)
  HR_GENERIC(CheckTowTablesColumn)
  HR_GENERIC(WriteToA01Chg)
#undef HR_GENERIC

 private:
  TSoapAnswer Call(Op op, TSoapParams params) const {
    return binding_.Invoke({kOperations[static_cast<size_t>(op)], std::move(params)});
  }

  TRIOBinding binding_;
};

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
