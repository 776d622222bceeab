// The tests' side of the library checks: a failed check fails the running test, unless a
// TCheckCatcher is there to collect it for a test that makes the wrong call on purpose.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// Collects the checks that fail while it exists, instead of failing the test.
class TCheckCatcher {
 public:
  TCheckCatcher();
  ~TCheckCatcher();
  TCheckCatcher(const TCheckCatcher&) = delete;
  TCheckCatcher& operator=(const TCheckCatcher&) = delete;

  // The reason each failed check gave, in order.
  std::vector<std::string> Failures;

 private:
  TCheckCatcher* Outer_;
};

}  // namespace testing_support
