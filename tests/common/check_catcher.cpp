// A failed library check becomes a test failure at the place of the check, or an entry of
// the innermost TCheckCatcher.
#include "tests/common/check_catcher.h"

#include <gtest/gtest.h>

#include "classlib/Check.h"

namespace testing_support {

namespace {
TCheckCatcher* Catcher = nullptr;

void FailTheTest(const char* File, int Line, const char* Condition, const char* Why) {
  if (Catcher) {
    Catcher->Failures.push_back(Why);
    return;
  }
  ADD_FAILURE_AT(File, Line) << "check failed: " << Why << " (" << Condition << ")";
}

// Installed before the first test runs, for every test of the program.
class TCheckEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { lumeno::SetCheckHandler(&FailTheTest); }
  void TearDown() override { lumeno::SetCheckHandler(nullptr); }
};

[[maybe_unused]] ::testing::Environment* const CheckEnvironment =
    ::testing::AddGlobalTestEnvironment(new TCheckEnvironment);
}  // namespace

TCheckCatcher::TCheckCatcher() : Outer_(Catcher) { Catcher = this; }
TCheckCatcher::~TCheckCatcher() { Catcher = Outer_; }

}  // namespace testing_support
