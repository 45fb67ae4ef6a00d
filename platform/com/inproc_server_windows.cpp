/*
 * Writes a class's registry entries in three steps, the description, the library path and the
 * threading model, each through SetValue, which opens and closes its own key. The first failure
 * ends the sequence and triggers the removal that UnregisterInprocServer also does on request.
 */
#include "platform/com/inproc_server.h"

#include "platform/com/com_windows.h"

namespace hr {
namespace {

// Works because wchar_t is 16 bits on Windows. The pointer is valid only while the string lives.
const wchar_t* W(const String& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

String ClassKey(REFCLSID clsid) { return u"CLSID\\" + GUIDToString(clsid); }

// The full path of the library this code is linked into.
String ThisLibraryPath() {
  HMODULE self = nullptr;
  // An address inside this code finds the library itself rather than the host program. The
  // reference count is untouched, so no FreeLibrary is due.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisLibraryPath), &self);
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
  return String(reinterpret_cast<const char16_t*>(path), n);
}

// A null name sets the key's default value.
HRESULT SetValue(const String& key, const wchar_t* name, const String& value) {
  HKEY h = nullptr;
  LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, W(key), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr);
  if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
  // The size is in bytes and includes the terminator: "Apartment" takes 20.
  rc = RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                      static_cast<::DWORD>((value.size() + 1) * sizeof(char16_t)));
  RegCloseKey(h);
  return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc);
}

}  // namespace

HRESULT RegisterInprocServer(REFCLSID clsid, StringView description) {
  const String key = ClassKey(clsid);
  HRESULT result = SetValue(key, nullptr, String(description));
  if (SUCCEEDED(result)) result = SetValue(key + u"\\InprocServer32", nullptr, ThisLibraryPath());
  if (SUCCEEDED(result)) result = SetValue(key + u"\\InprocServer32", L"ThreadingModel", u"Apartment");
  // The removal's own result is dropped, so the caller sees the error that stopped the
  // registration.
  if (FAILED(result)) UnregisterInprocServer(clsid);
  return result;
}

HRESULT UnregisterInprocServer(REFCLSID clsid) {
  LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, W(ClassKey(clsid)));
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(rc);
}

}  // namespace hr
