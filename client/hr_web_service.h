// HRWebServiceSoap: the contract of the HR web service, every server call of
// the system, and the factory that binds it to an HTTP transport.
//
// The operations are declared in the order of the service's own declaration,
// and host and module are built from this one header: a reference the host
// bound is called by the module as it is. Operations with a fixed shape here
// have typed methods; every other one keeps its place with a generic argument
// list (named text, integer or byte-array values, sent in the order given) and
// hands back the whole answer, so any operation can still be called.
//
// Every call is one synchronous SOAP request; a call that cannot be completed
// raises the runtime's errors (platform/soap/soap.h): the server's fault
// string, "HTTP error N: reason", or the transport's error text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/soap/soap.h"
#include "platform/text/text.h"

namespace hr {

class HRWebServiceSoap : public IInvokable {
 public:
  static constexpr TGUID IID{"17229d1d-cc62-519f-5157-30689ce2d9d8"};

  virtual TSoapAnswer GetCommonKey(const TSoapParams& params) = 0;
  virtual TSoapAnswer Authorize(const TSoapParams& params) = 0;
  virtual int32_t Login(const String& user, const String& pasword) = 0;
  virtual TSoapAnswer RecRemoteIP(const TSoapParams& params) = 0;
  virtual String DecryptStr(const String& S) = 0;
  virtual TSoapAnswer EncryptStr(const TSoapParams& params) = 0;
  virtual TSoapAnswer ExecuteNonQuery(const TSoapParams& params) = 0;
  virtual void ExecuteNonQueryMuti(const String& aCommandText, const String& connString,
                                   String& ExecuteNonQueryMutiResult, String& ErroString) = 0;
  virtual TSoapAnswer WriteEvent(const TSoapParams& params) = 0;
  virtual TSoapAnswer D_GetLookDataSet(const TSoapParams& params) = 0;
  virtual TSoapAnswer D_GetLookList(const TSoapParams& params) = 0;
  virtual TSoapAnswer D_GetLookListEdit(const TSoapParams& params) = 0;
  virtual TSoapAnswer D_GetClobFieldDataSet(const TSoapParams& params) = 0;
  virtual void D_ExecuteQueryWithFielInfo(const String& sqlText, int32_t ReturnWithFieldInfo,
                                          String& D_ExecuteQueryWithFielInfoResult,
                                          TByteDynArray& FieldList) = 0;
  virtual void D_ExecuteCatchQueryWithFielInfo(const String& sqlText, int32_t ReturnWithFieldInfo,
                                               String& D_ExecuteCatchQueryWithFielInfoResult,
                                               TByteDynArray& FieldList, String& ExeId,
                                               int32_t& RecCount) = 0;
  virtual void D_GetFieldDataSet(const String& TableName, TByteDynArray& FieldList) = 0;
  virtual TSoapAnswer D_GetNextPackeg(const TSoapParams& params) = 0;
  virtual TSoapAnswer D_CloseConnect(const TSoapParams& params) = 0;
  virtual String D_ExecuteQueryWithNoFielInfo(const String& sqlText) = 0;
  virtual void D_ExecuteCatchQueryWithNoFielInfo(const String& sqlText,
                                                 String& D_ExecuteCatchQueryWithNoFielInfoResult,
                                                 String& ExeId, int32_t& RecCount) = 0;
  virtual TSoapAnswer D_GetDeptString_All(const TSoapParams& params) = 0;
  virtual TSoapAnswer D_GetDeptString(const TSoapParams& params) = 0;
  virtual TSoapAnswer D_GetChildDeptString(const TSoapParams& params) = 0;
  virtual String D_GetCodeLabel(int32_t LanguageIndex, const String& FuncCode) = 0;
  virtual TSoapAnswer D_HaveRight(const TSoapParams& params) = 0;
  virtual TSoapAnswer GetFuncRightList(const TSoapParams& params) = 0;
  virtual TSoapAnswer GetFuncRightList_1(const TSoapParams& params) = 0;
  virtual TSoapAnswer GetFuncList(const TSoapParams& params) = 0;
  virtual TSoapAnswer D_GetFuncLabel(const TSoapParams& params) = 0;
  virtual TSoapAnswer D_GetGradesOfBM(const TSoapParams& params) = 0;
  virtual TSoapAnswer D_ExecuteScalar(const TSoapParams& params) = 0;
  virtual TSoapAnswer D_AnaSQL(const TSoapParams& params) = 0;
  virtual TSoapAnswer D_ExecChgProj(const TSoapParams& params) = 0;
  virtual TSoapAnswer D_ReadOnlyDept(const TSoapParams& params) = 0;
  virtual TSoapAnswer SetGwInterview(const TSoapParams& params) = 0;
  virtual TSoapAnswer WriteGWAnlysis(const TSoapParams& params) = 0;
  virtual TSoapAnswer AddRole(const TSoapParams& params) = 0;
  virtual TSoapAnswer AutoChangPassWord(const TSoapParams& params) = 0;
  virtual TSoapAnswer GetDeptRightStr(const TSoapParams& params) = 0;
  virtual TSoapAnswer GetDeptRightStr_All(const TSoapParams& params) = 0;
  virtual TSoapAnswer GetClassRightStr(const TSoapParams& params) = 0;
  virtual TSoapAnswer GetRecordRightStr(const TSoapParams& params) = 0;
  virtual TSoapAnswer RefreshSubTable(const TSoapParams& params) = 0;
  virtual TSoapAnswer GetNeedAddToGZ(const TSoapParams& params) = 0;
  virtual TSoapAnswer GetNeedDelFromGZ(const TSoapParams& params) = 0;
  virtual TSoapAnswer SetKHRYRelation(const TSoapParams& params) = 0;
  virtual TSoapAnswer GetGZYM(const TSoapParams& params) = 0;
  virtual String GetColor(int32_t Code) = 0;
  virtual TSoapAnswer GetTableSelectRight(const TSoapParams& params) = 0;
  virtual TSoapAnswer GetTableFilter(const TSoapParams& params) = 0;
  virtual TSoapAnswer GetTableEditRight(const TSoapParams& params) = 0;
  virtual TSoapAnswer GetTableDeleteRight(const TSoapParams& params) = 0;
  virtual TSoapAnswer GetTableInsertRight(const TSoapParams& params) = 0;
  virtual TSoapAnswer LogMessageEvent(const TSoapParams& params) = 0;
  virtual TSoapAnswer LogErrorEvent(const TSoapParams& params) = 0;
  virtual TSoapAnswer GetWebUrl(const TSoapParams& params) = 0;
  virtual TSoapAnswer SendEmail(const TSoapParams& params) = 0;
  virtual TSoapAnswer SendResume(const TSoapParams& params) = 0;
  virtual String ExecuteScalar(const String& aCommandText, const String& connString) = 0;
  virtual TSoapAnswer DE_ExecuteWithQuery(const TSoapParams& params) = 0;
  virtual TSoapAnswer GetFieldSetting(const TSoapParams& params) = 0;
  virtual TSoapAnswer GetOrderSetting(const TSoapParams& params) = 0;
  virtual TSoapAnswer RefreshSessin(const TSoapParams& params) = 0;
  virtual void GetTableAlarmMsg(const String& TableName, int32_t ChgType, const String& KeyFields,
                                const String& KeyValues, int32_t& IsConstrain, String& Result) = 0;
  virtual TSoapAnswer DoChgDept(const TSoapParams& params) = 0;
  virtual TSoapAnswer RefreshDeptTempTable(const TSoapParams& params) = 0;
  virtual bool SaveFile(const TByteDynArray& FieBin, const String& SessionID) = 0;
  virtual TSoapAnswer SaveFileToSvc(const TSoapParams& params) = 0;
  virtual TByteDynArray GetFileFormSvc(const String& FileName, const String& Folder) = 0;
  virtual TSoapAnswer DelFileOnSvr(const TSoapParams& params) = 0;
  virtual TSoapAnswer SaveTrainsFile(const TSoapParams& params) = 0;
  virtual TSoapAnswer SaveTrainsFileAppend(const TSoapParams& params) = 0;
  virtual TSoapAnswer GetTrainsFile(const TSoapParams& params) = 0;
  virtual TSoapAnswer GetTrainsFileList(const TSoapParams& params) = 0;
  virtual TSoapAnswer DelTrainsFile(const TSoapParams& params) = 0;
  virtual TSoapAnswer GetClientFile(const TSoapParams& params) = 0;
  virtual TSoapAnswer GetClientFile_Zip(const TSoapParams& params) = 0;
  virtual TSoapAnswer GetClientFileToZip(const TSoapParams& params) = 0;
  virtual TSoapAnswer GetClientFileSize(const TSoapParams& params) = 0;
  virtual bool GetIsOracle() = 0;
  virtual TSoapAnswer GetFieldProj(const TSoapParams& params) = 0;
  virtual TSoapAnswer GetBlobField(const TSoapParams& params) = 0;
  virtual TSoapAnswer GetEmailSubject(const TSoapParams& params) = 0;
  virtual TSoapAnswer GetFlowId(const TSoapParams& params) = 0;
  virtual TSoapAnswer DecodeQ(const TSoapParams& params) = 0;
  virtual TSoapAnswer SetFindPrimaryTables(const TSoapParams& params) = 0;
  virtual TSoapAnswer SetDataOpen(const TSoapParams& params) = 0;
  virtual TSoapAnswer SetDataClose(const TSoapParams& params) = 0;
  virtual String GetApplicationId() = 0;
  virtual TSoapAnswer DoDeptToOther(const TSoapParams& params) = 0;
  virtual TSoapAnswer DoEmpToOther(const TSoapParams& params) = 0;
  virtual TSoapAnswer CheckTowTablesColumn(const TSoapParams& params) = 0;
  virtual TSoapAnswer WriteToA01Chg(const TSoapParams& params) = 0;
};

// Beside the contract, reached through QueryInterface(HRQueryAnswerText::IID)
// on a reference the runtime bound: the query's answer as the UTF-8 text it
// arrived in, which spares a large answer its widening to String and back. A
// service that does not offer it answers nullptr; the contract's own method
// then serves.
class HRQueryAnswerText : public IInvokable {
 public:
  static constexpr TGUID IID{"296e288d-c760-474b-b7d4-cbe5c6f99c16"};

  virtual std::string D_ExecuteQueryWithNoFielInfo(const String& sqlText) = 0;
  // The same, the answer's long text handed to decoder while it arrives
  // (soap_answer_stream.h); decoded tells whether what decoder made of it is
  // that of the answer returned.
  virtual std::string D_ExecuteQueryWithNoFielInfo(const String& sqlText, TSoapTextSink& decoder, bool& decoded) = 0;
};

// The service on the local machine, used when no address is given.
inline constexpr std::u16string_view kHRWebServiceDefaultURL =
    u"http://localhost/HRWebApp1/NoLogin/HRWebService.asmx";

// Registers the contract with the SOAP runtime (namespace "Corvanetix
// WebService", SOAPAction "Corvanetix WebService/<operation>", document style).
// It runs when the library loads and again, without effect, from the factory.
void RegisterHRWebServiceSoap();

// Binds HRWebServiceSoap to a transport. In URL mode (use_wsdl false) the
// transport's service address becomes addr; in WSDL mode its WSDL location does,
// with service "HRWebService" and port "HRWebServiceSoap". An empty addr means
// kHRWebServiceDefaultURL, with "?wsdl" in WSDL mode. The transport's settings
// for this service overwrite what it held (largest single post 1 GiB, agent,
// UTF-8 document and header, 180 s to connect, 180 s to send, 100 min to
// receive); its name, credentials and events stay.
//
// rio stays the caller's, also when binding fails. Without one a transport is
// made that lives as long as the returned reference and is freed at once if
// binding fails. Binding failures raise ESOAPError.
std::shared_ptr<HRWebServiceSoap> GetHRWebServiceSoap(bool use_wsdl = false, const String& addr = String(),
                                                      THTTPRIO* rio = nullptr);

// Sends every HTTP exchange of the process to write (request and answer,
// headers and bodies), with the Authorization header and the password of Login
// masked. An empty write stops the trace.
void SetHRWebServiceTrace(std::function<void(std::string_view text)> write);

}  // namespace hr
