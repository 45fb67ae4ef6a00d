// Apartments and object creation through registered class objects and the
// registry file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/com/com.h"

namespace hr {
namespace {

namespace fs = std::filesystem;

// The ids differ only in their last byte, so a lookup must compare the whole GUID to tell them
// apart. SetUp lists all of them but kUnlisted.
constexpr CLSID kServed{0x6A1C0E51, 0x27B3, 0x4F0D, {0x9C, 0x11, 0x3E, 0x52, 0x70, 0x0A, 0xB4, 0x01}};
constexpr CLSID kNotServed{0x6A1C0E51, 0x27B3, 0x4F0D, {0x9C, 0x11, 0x3E, 0x52, 0x70, 0x0A, 0xB4, 0x02}};
constexpr CLSID kMissingLibrary{0x6A1C0E51, 0x27B3, 0x4F0D, {0x9C, 0x11, 0x3E, 0x52, 0x70, 0x0A, 0xB4, 0x03}};
constexpr CLSID kNoEntry{0x6A1C0E51, 0x27B3, 0x4F0D, {0x9C, 0x11, 0x3E, 0x52, 0x70, 0x0A, 0xB4, 0x04}};
constexpr CLSID kUnlisted{0x6A1C0E51, 0x27B3, 0x4F0D, {0x9C, 0x11, 0x3E, 0x52, 0x70, 0x0A, 0xB4, 0x05}};
constexpr CLSID kTextFile{0x6A1C0E51, 0x27B3, 0x4F0D, {0x9C, 0x11, 0x3E, 0x52, 0x70, 0x0A, 0xB4, 0x06}};

TEST(ApartmentTest, NestsPerThreadAndKeepsItsModel) {
  // A non-null start value proves that the failing call itself clears the out pointer.
  IUnknown* object = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(CoCreateInstance(kServed, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&object)),
            CO_E_NOTINITIALIZED);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  // S_FALSE still counts as an entry, so the two CoUninitialize calls below balance the two
  // successes; the refused RPC_E_CHANGED_MODE adds none.
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(CoGetClassObject(kServed, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&object)),
            CO_E_NOTINITIALIZED);
  CoUninitialize();  // one too many: ignored
  // S_OK rather than S_FALSE or RPC_E_CHANGED_MODE shows that the surplus call left the count at
  // zero and that the thread may now choose another model.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  CoUninitialize();
}

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes that run at once out of each other's
    // directory.
    dir_ = fs::temp_directory_path() / ("hr_com_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    std::ofstream(dir_ / "not-a-library.so") << "text\n";
    std::ofstream registry(dir_ / "registry.txt");
    // The entries vary the separator (two spaces, a tab, one space) and sit among a comment, a
    // blank line and a malformed last line, none of which may disturb the lookups.
    registry << "# test classes\n\n"
             << GuidText(kServed) << "  " << HR_COM_TEST_SERVER << "\n"
             << GuidText(kNotServed) << "\t" << HR_COM_TEST_SERVER << "\n"
             << GuidText(kMissingLibrary) << " " << (dir_ / "missing.so").string() << "\n"
             << GuidText(kNoEntry) << " " << HR_COM_TEST_NO_ENTRY << "\n"
             << GuidText(kTextFile) << " not-a-library.so\n"
             << "{broken line\n";
    // Closing flushes the lines to the file before any lookup reads them.
    registry.close();
    ::setenv("HR_COM_REGISTRY", (dir_ / "registry.txt").c_str(), 1);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override {
    CoUninitialize();
    ::unsetenv("HR_COM_REGISTRY");
    fs::remove_all(dir_);
  }
  static std::string GuidText(REFCLSID id) { return ToUtf8(GUIDToString(id)); }

  fs::path dir_;
};

TEST_F(RegistryTest, CreatesAnObjectOfALibraryListedInTheFile) {
  EXPECT_EQ(ComRegistryPath(), FromUtf8((dir_ / "registry.txt").string()));
  ComPtr<IDispatch> answer;
  ASSERT_EQ(CoCreateInstance(kServed, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                             IID_IDispatch, answer.PutVoid()),
            S_OK);
  OleVariant result;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  ASSERT_EQ(answer->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, result.get(), nullptr, nullptr), S_OK);
  EXPECT_EQ(result->lVal, 42);
}

TEST_F(RegistryTest, EachFailingStepAnswersItsCode) {
  struct Case {
    CLSID clsid;
    IID iid;
    HRESULT expected;
    const char16_t* message;
  } cases[] = {
      {kUnlisted, IID_IUnknown, REGDB_E_CLASSNOTREG, u"Class not registered."},
      {kMissingLibrary, IID_IUnknown, HRESULT_ERROR_MOD_NOT_FOUND, u"The specified module could not be found."},
      {kTextFile, IID_IUnknown, HRESULT_ERROR_MOD_NOT_FOUND, u"The specified module could not be found."},
      {kNoEntry, IID_IUnknown, CO_E_ERRORINDLL, u"Error in the DLL."},
      {kNotServed, IID_IUnknown, CLASS_E_CLASSNOTAVAILABLE, u"ClassFactory cannot supply requested class."},
      {kServed, IID_IOleObject, E_NOINTERFACE, u"No such interface supported."},
  };
  // The rows go through creation in order: finding the class, loading its library (missing, then
  // not a library), finding the entry point, getting the class object, asking for the interface.
  for (const Case& c : cases) {
    void* object = reinterpret_cast<void*>(1);
    HRESULT hr = CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, c.iid, &object);
    EXPECT_EQ(hr, c.expected) << ToUtf8(GUIDToString(c.clsid));
    EXPECT_EQ(object, nullptr);
    // OleCheck turns the same code into an exception, so each row also checks the message that
    // goes with it.
    try {
      OleCheck(hr);
      ADD_FAILURE() << "no error raised";
    } catch (const EOleSysError& e) {
      EXPECT_EQ(e.ErrorCode(), c.expected);
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST_F(RegistryTest, NoRegistryFileMeansNoClass) {
  ::setenv("HR_COM_REGISTRY", (dir_ / "absent.txt").c_str(), 1);
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(kServed, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);
}

// A class object registered in the process, standing in for the file's entry.
class CountingFactory final : public ComObject<IClassFactory> {
 public:
  // The counter belongs to the test and must outlive this factory and every object it makes.
  explicit CountingFactory(int* created) : created_(created) {}
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    ++*created_;
    // The temporary ComPtr holds the new object while QueryInterface takes the caller's reference.
    // When the temporary goes, the object lives on with that one reference, or is deleted if the
    // interface was refused.
    return MakeComObject<CountingFactory>(created_)->QueryInterface(riid, object);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  int* created_;
};

TEST_F(RegistryTest, ARegisteredClassObjectWinsUntilRevoked) {
  int created = 0;
  ComPtr<IClassFactory> factory = MakeComObject<CountingFactory>(&created);
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kServed, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);

  ComPtr<IClassFactory> made;
  ASSERT_EQ(CoCreateInstance(kServed, nullptr, CLSCTX_INPROC_SERVER, IID_IClassFactory, made.PutVoid()), S_OK);
  EXPECT_EQ(created, 1);
  IUnknown* outer = made.Get();
  void* object = nullptr;
  // CountingFactory refuses a non-null outer before it counts, so created stays at 1.
  EXPECT_EQ(CoCreateInstance(kServed, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), CLASS_E_NOAGGREGATION);

  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  // A cookie is good for one revocation; using it again is an error.
  EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
  ComPtr<IDispatch> from_file;
  EXPECT_EQ(CoCreateInstance(kServed, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, from_file.PutVoid()), S_OK);
  // Creation now falls back to the library in the file, so the revoked factory's counter has not
  // moved.
  EXPECT_EQ(created, 1);
}

}  // namespace
}  // namespace hr
