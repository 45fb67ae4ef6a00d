// Every operation of HRWebServiceSoap (client/hr_web_service.h), in the order
// of its declaration: G(name) for one that takes a generic argument list and
// hands back the whole answer, T(name) for one with a typed method. So the
// operations' names, and the generic methods of an implementation, are
// written once.
#pragma once

#define HR_WEB_SERVICE_OPERATIONS(G, T)                                                           \
  G(GetCommonKey) G(Authorize) T(Login) G(RecRemoteIP) T(DecryptStr) G(EncryptStr)                \
  G(ExecuteNonQuery) T(ExecuteNonQueryMuti) G(WriteEvent) G(D_GetLookDataSet) G(D_GetLookList)    \
  G(D_GetLookListEdit) G(D_GetClobFieldDataSet) T(D_ExecuteQueryWithFielInfo)                     \
  T(D_ExecuteCatchQueryWithFielInfo) T(D_GetFieldDataSet) G(D_GetNextPackeg) G(D_CloseConnect)    \
  T(D_ExecuteQueryWithNoFielInfo) T(D_ExecuteCatchQueryWithNoFielInfo) G(D_GetDeptString_All)     \
  G(D_GetDeptString) G(D_GetChildDeptString) T(D_GetCodeLabel) G(D_HaveRight) G(GetFuncRightList) \
  G(GetFuncRightList_1) G(GetFuncList) G(D_GetFuncLabel) G(D_GetGradesOfBM) G(D_ExecuteScalar)    \
  G(D_AnaSQL) G(D_ExecChgProj) G(D_ReadOnlyDept) G(SetGwInterview) G(WriteGWAnlysis) G(AddRole)   \
  G(AutoChangPassWord) G(GetDeptRightStr) G(GetDeptRightStr_All) G(GetClassRightStr)              \
  G(GetRecordRightStr) G(RefreshSubTable) G(GetNeedAddToGZ) G(GetNeedDelFromGZ)                   \
  G(SetKHRYRelation) G(GetGZYM) T(GetColor) G(GetTableSelectRight) G(GetTableFilter)              \
  G(GetTableEditRight) G(GetTableDeleteRight) G(GetTableInsertRight) G(LogMessageEvent)           \
  G(LogErrorEvent) G(GetWebUrl) G(SendEmail) G(SendResume) T(ExecuteScalar)                       \
  G(DE_ExecuteWithQuery) G(GetFieldSetting) G(GetOrderSetting) G(RefreshSessin)                   \
  T(GetTableAlarmMsg) G(DoChgDept) G(RefreshDeptTempTable) T(SaveFile) G(SaveFileToSvc)           \
  T(GetFileFormSvc) G(DelFileOnSvr) G(SaveTrainsFile) G(SaveTrainsFileAppend) G(GetTrainsFile)    \
  G(GetTrainsFileList) G(DelTrainsFile) G(GetClientFile) G(GetClientFile_Zip)                     \
  G(GetClientFileToZip) G(GetClientFileSize) T(GetIsOracle) G(GetFieldProj) G(GetBlobField)       \
  G(GetEmailSubject) G(GetFlowId) G(DecodeQ) G(SetFindPrimaryTables) G(SetDataOpen)               \
  G(SetDataClose) T(GetApplicationId) G(DoDeptToOther) G(DoEmpToOther) G(CheckTowTablesColumn)    \
  G(WriteToA01Chg)
