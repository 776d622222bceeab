// The start-up list: registration order, one run, emptying, and removal of an element's entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "elements/Data.h"

namespace {

// Shared log of start calls; each test's SetUp clears it after draining the list.
std::vector<std::string> Calls;

struct TNamed {
  std::string Name;
  void Start() { Calls.push_back(Name); }
};

// Adapts the list's void* target to TNamed::Start; every target registered with it must be a
// TNamed.
void RecordCall(void* Target) { static_cast<TNamed*>(Target)->Start(); }

class StartupList : public ::testing::Test {
 protected:
  // Entries left by earlier tests belong to live elements elsewhere; run them off first.
  void SetUp() override {
    // Running the list empties it, so entries left by other tests cannot show up in this test's
    // log.
    elements::RunStartupList();
    Calls.clear();
  }
};

TEST_F(StartupList, RunsEveryEntryOnceInRegistrationOrderThenIsEmpty) {
  TNamed A{"a"}, B{"b"}, C{"c"};
  // The run order b, a, c matches registration order, with plain and member registrations sharing
  // one list.
  elements::RegisterStartup(&RecordCall, &B);
  elements::RegisterStartupMember<&TNamed::Start>(&A);
  elements::RegisterStartup(&RecordCall, &C);
  EXPECT_EQ(elements::StartupListSize(), 3u);

  elements::RunStartupList();
  EXPECT_EQ(Calls, (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(elements::StartupListSize(), 0u);

  // The list was emptied by the first run, so nothing is called again.
  elements::RunStartupList();
  EXPECT_EQ(Calls.size(), 3u);
}

TEST_F(StartupList, UnregisterDropsOnlyThatElementsEntries) {
  TNamed A{"a"}, B{"b"}, C{"c"};
  elements::RegisterStartup(&RecordCall, &A);
  elements::RegisterStartup(&RecordCall, &B);
  elements::RegisterStartup(&RecordCall, &C);
  // B is registered twice, and Unregister removes both entries, leaving A and C.
  elements::RegisterStartup(&RecordCall, &B);
  elements::UnregisterStartup(&B);
  EXPECT_EQ(elements::StartupListSize(), 2u);
  elements::RunStartupList();
  EXPECT_EQ(Calls, (std::vector<std::string>{"a", "c"}));
}

// A global, so the pointer registered during a run still points to a live object at the next run.
TNamed Late{"late"};

void RegisterLate(void* Target) {
  RecordCall(Target);
  elements::RegisterStartup(&RecordCall, &Late);
}

TEST_F(StartupList, AnEntryRegisteredDuringARunWaitsForTheNextRun) {
  TNamed A{"a"};
  elements::RegisterStartup(&RegisterLate, &A);
  elements::RunStartupList();
  EXPECT_EQ(Calls, (std::vector<std::string>{"a"}));
  // The entry added while the list ran is not run in that same pass; it waits as the only entry
  // for the next run.
  EXPECT_EQ(elements::StartupListSize(), 1u);
  elements::RunStartupList();
  EXPECT_EQ(Calls, (std::vector<std::string>{"a", "late"}));
}

}  // namespace
