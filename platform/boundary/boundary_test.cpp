// A failing export reaches its host as an hr::Exception with the failure's
// message, whatever travels in between; the export's own frames are left first.
#include "platform/boundary/boundary.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/failure/failure.h"

namespace hr {
namespace {

struct Holder {
  bool* released;
  ~Holder() { *released = true; }
};

int FailingExport(bool* released) {
  return GuardExport([&]() -> int {
    Holder holder{released};
    throw EFileError(String(u"模板 \"7.cll\" cannot be read"));
  });
}

TEST(Boundary, FailureReachesTheHostWithItsMessage) {
  bool released = false;
  try {
    CallExport([&] { return FailingExport(&released); });
    FAIL() << "no failure";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"模板 \"7.cll\" cannot be read");
  }
  EXPECT_TRUE(released);
  // Failures other than ours keep their text.
  try {
    CallExport([] { GuardExport([] { throw std::runtime_error("plain \xE6\x8F\x90"); }); });
    FAIL() << "no failure";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"plain 提");
  }
}

TEST(Boundary, SuccessPassesItsResult) {
  EXPECT_EQ(CallExport([] { return GuardExport([] { return 41 + 1; }); }), 42);
  int calls = 0;
  CallExport([&] { GuardExport([&] { ++calls; }); });
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace hr
