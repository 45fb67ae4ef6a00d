// Our COM seam over the system's runtime: creation by class id of a server
// entered with regsvr32, calls through IDispatch, and BSTRs that cross the
// library boundary and are freed on the other side.
#include <gtest/gtest.h>

#include "platform/com/com.h"

namespace hr {
namespace {

// Differs from kUnregistered only in the last byte (01 against 02), so a lookup that ignored the
// end of an id would wrongly find this class for the other.
constexpr CLSID kEchoClass{0x3F0B8A61, 0x5D1E, 0x4C7A, {0x9B, 0x20, 0x71, 0xE4, 0x0C, 0x55, 0xA2, 0x01}};
constexpr CLSID kUnregistered{0x3F0B8A61, 0x5D1E, 0x4C7A, {0x9B, 0x20, 0x71, 0xE4, 0x0C, 0x55, 0xA2, 0x02}};

// Uses no fixture, because it needs a thread on which COM is not initialized yet.
TEST(ComWindowsApartment, NestsAndKeepsItsModel) {
  // Starts as a non-null dummy, so the null check below proves that the failing call cleared the
  // pointer.
  IUnknown* object = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(CoCreateInstance(kEchoClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&object)),
            CO_E_NOTINITIALIZED);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  // S_FALSE still counts as an initialization and needs its own CoUninitialize. The refused change
  // of model does not count, so two calls balance the three attempts.
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  CoUninitialize();
  CoUninitialize();
}

class ComWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
  void TearDown() override { CoUninitialize(); }

  // Hands the caller an owned reference. A failed creation is only recorded, since a fatal
  // assertion cannot return a value, so callers must check for null.
  IDispatch* CreateEcho() {
    IDispatch* echo = nullptr;
    EXPECT_EQ(CoCreateInstance(kEchoClass, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&echo)),
              S_OK);
    return echo;
  }
};

TEST_F(ComWindowsTest, RegisteredClassIsCreatedByIdAndAnUnknownOneIsNot) {
  IUnknown* object = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(CoCreateInstance(kUnregistered, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&object)),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);
  IDispatch* echo = CreateEcho();
  ASSERT_NE(echo, nullptr);
  IUnknown* same = nullptr;
  ASSERT_EQ(echo->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&same)), S_OK);
  same->Release();
  // Zero shows that the reference from QueryInterface was given back and that ours was the last.
  EXPECT_EQ(echo->Release(), 0u);
}

TEST_F(ComWindowsTest, TextCrossesTheBoundaryBothWaysAndIsFreedByTheReceiver) {
  IDispatch* echo = CreateEcho();
  ASSERT_NE(echo, nullptr);
  OleVariant arg = OleVariant::FromText(u"报表 7");
  DISPPARAMS params{arg.get(), nullptr, 1, 0};
  OleVariant result;
  ASSERT_EQ(echo->Invoke(1, IID_NULL, LOCALE_NEUTRAL, DISPATCH_METHOD, &params, result.get(), nullptr, nullptr),
            S_OK);
  ASSERT_EQ(result->vt, VT_BSTR);
  EXPECT_EQ(BStrView(result->bstrVal), u"echo:报表 7");
  // Five units of "echo:" plus four of the argument make 9, or 18 bytes; the terminator is not
  // counted.
  EXPECT_EQ(SysStringByteLen(result->bstrVal), 2u * 9);
  // The server's text is freed here (by OleVariant) and the argument stays ours.
  EXPECT_EQ(BStrView(arg->bstrVal), u"报表 7");

  EXCEPINFO info{};
  // Member 2 fails through EXCEPINFO, whose strings belong to the caller, hence the two
  // SysFreeString calls below.
  EXPECT_EQ(echo->Invoke(2, IID_NULL, LOCALE_NEUTRAL, DISPATCH_METHOD, nullptr, nullptr, &info, nullptr),
            DISP_E_EXCEPTION);
  EXPECT_EQ(BStrView(info.bstrDescription), u"文件无法打开");
  EXPECT_EQ(BStrView(info.bstrSource), u"Echo");
  EXPECT_EQ(info.scode, E_FAIL);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrSource);
  EXPECT_EQ(echo->Invoke(3, IID_NULL, LOCALE_NEUTRAL, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  echo->Release();
}

}  // namespace
}  // namespace hr
