// The registry of temporary files an interrupt handler deletes: a slot for every writing thread
// however many, each thread forgetting only its own, and a handler that runs while they work.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "imagefile/TempRegistry.h"

using imagefile::TTempRegistry;

namespace {

using TRegistry = TTempRegistry<char>;

bool Made() { return true; }

// What a handler's DeleteAll passed on, in order.
std::vector<std::string> Deleted(TRegistry& Registry) {
  std::vector<std::string> Paths;
  Registry.DeleteAll([&](const char* Path) { Paths.push_back(Path); });
  return Paths;
}

std::vector<std::string> Sorted(std::vector<std::string> Paths) {
  std::sort(Paths.begin(), Paths.end());
  return Paths;
}

// Waits until Flag is set, yielding meanwhile.
void Await(const std::atomic<bool>& Flag) {
  while (!Flag) std::this_thread::yield();
}

// As many writing threads as --jobs takes, each holding its temporary file when the handler runs.
TEST(TempRegistry, HoldsAFileForEveryThreadOfTheLargestBatch) {
  for (const int Threads : {1, 17, 100, 1024}) {
    TRegistry Registry;
    std::atomic<int> Holding{0};
    std::atomic<bool> Swept{false};
    std::vector<int> Remembered(size_t(Threads), 0);
    std::vector<std::thread> Writers;
    for (int I = 0; I < Threads; ++I)
      Writers.emplace_back([&, I] {
        const std::string Path = "out/" + std::to_string(I) + ".tmp";
        Remembered[size_t(I)] = Registry.Remember(Path, Made);
        ++Holding;
        Await(Swept);
        Registry.Forget(Path);  // after the handler claimed it: nothing left to free
      });
    while (Holding < Threads) std::this_thread::yield();
    const std::vector<std::string> Paths = Sorted(Deleted(Registry));
    Swept = true;
    for (std::thread& Writer : Writers) Writer.join();
    EXPECT_EQ(std::count(Remembered.begin(), Remembered.end(), 1), Threads) << Threads << " threads";
    std::vector<std::string> Expected;
    for (int I = 0; I < Threads; ++I) Expected.push_back("out/" + std::to_string(I) + ".tmp");
    EXPECT_EQ(Paths, Sorted(Expected)) << Threads << " threads";
  }
}

TEST(TempRegistry, OneThreadMayHoldManyAndForgetsThemInAnyOrder) {
  TRegistry Registry;
  std::vector<std::string> Kept;
  for (int I = 0; I < 2000; ++I) {
    const std::string Path = std::to_string(I);
    ASSERT_TRUE(Registry.Remember(Path, Made)) << I;
    if (I % 3 == 0)
      Kept.push_back(Path);
  }
  for (int I = 1999; I >= 0; --I)
    if (I % 3 != 0) Registry.Forget(std::to_string(I));
  EXPECT_EQ(Sorted(Deleted(Registry)), Sorted(Kept));
}

// Forgetting looks at the caller's own slots only: another thread's file, even under the same
// name, stays for the handler (and its copy is never read by anyone but its owner and the handler).
TEST(TempRegistry, AThreadForgetsOnlyItsOwnFiles) {
  TRegistry Registry;
  ASSERT_TRUE(Registry.Remember("a.tmp", Made));
  ASSERT_TRUE(Registry.Remember("shared.tmp", Made));
  std::thread Other([&] {
    Registry.Forget("a.tmp");
    EXPECT_TRUE(Registry.Remember("shared.tmp", Made));
    EXPECT_TRUE(Registry.Remember("b.tmp", Made));
    Registry.Forget("shared.tmp");
  });
  Other.join();
  Registry.Forget("b.tmp");
  EXPECT_EQ(Sorted(Deleted(Registry)), (std::vector<std::string>{"a.tmp", "b.tmp", "shared.tmp"}));
}

TEST(TempRegistry, AFileThatCouldNotBeCreatedIsNotRemembered) {
  TRegistry Registry;
  EXPECT_FALSE(Registry.Remember("taken.tmp", [] { return false; }));
  EXPECT_TRUE(Registry.Remember("free.tmp", Made));
  EXPECT_EQ(Deleted(Registry), std::vector<std::string>{"free.tmp"});
}

// Writers keep remembering and forgetting their own files while the handler runs: it passes on
// each file at most once and at most one per writer (the one it held then), and after it no file
// can be created any more, so none appears behind the handler's back.
TEST(TempRegistry, WritersForgettingWhileTheHandlerDeletes) {
  constexpr int Threads = 8;
  TRegistry Registry;
  std::atomic<int> Started{0};
  std::atomic<bool> Stop{false};
  std::atomic<int> CreatedAfter{0};
  std::atomic<bool> Sealed{false};
  std::vector<std::thread> Writers;
  for (int I = 0; I < Threads; ++I)
    Writers.emplace_back([&, I] {
      ++Started;
      for (int Round = 0; !Stop; ++Round) {
        const std::string Path = std::to_string(I) + "/" + std::to_string(Round);
        const bool WasSealed = Sealed;
        if (!Registry.Remember(Path, Made)) continue;
        if (WasSealed) ++CreatedAfter;
        Registry.Forget(Path);
      }
    });
  while (Started < Threads) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::vector<std::string> Paths = Deleted(Registry);
  Sealed = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Stop = true;
  for (std::thread& Writer : Writers) Writer.join();
  EXPECT_EQ(CreatedAfter, 0);
  EXPECT_EQ(std::set<std::string>(Paths.begin(), Paths.end()).size(), Paths.size());
  std::set<std::string> Owners;
  for (const std::string& Path : Paths) Owners.insert(Path.substr(0, Path.find('/')));
  EXPECT_EQ(Owners.size(), Paths.size()) << "two files of one writer";
  EXPECT_FALSE(Registry.Remember("late.tmp", [] {
    ADD_FAILURE() << "created after the handler";
    return true;
  }));
}

// A handler on a thread of its own waits for a file being created at that moment and deletes it
// too; a signal handler cannot wait (it may have interrupted that creation) and does not.
TEST(TempRegistry, AHandlerOnItsOwnThreadWaitsForACreationUnderWay) {
  TRegistry Registry;
  std::atomic<bool> Inside{false}, Finish{false}, Created{false};
  std::thread Writer([&] {
    EXPECT_TRUE(Registry.Remember("slow.tmp", [&] {
      Inside = true;
      Await(Finish);
      Created = true;
      return true;
    }));
  });
  Await(Inside);
  std::vector<std::string> Paths;
  bool CreatedFirst = false;
  int Pauses = 0;
  std::thread Handler([&] {
    Registry.DeleteAll(
        [&](const char* Path) {
          CreatedFirst = Created;
          Paths.push_back(Path);
        },
        [&] {
          Finish = true;  // the creation ends while the handler waits
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          return ++Pauses < 5000;
        });
  });
  Handler.join();
  Writer.join();
  EXPECT_EQ(Paths, std::vector<std::string>{"slow.tmp"});
  EXPECT_TRUE(CreatedFirst) << "deleted before the file existed";
  EXPECT_GE(Pauses, 1);
}

TEST(TempRegistry, AHandlerThatCannotWaitGivesUpOnACreation) {
  TRegistry Registry;
  std::atomic<bool> Inside{false}, Finish{false};
  std::thread Writer([&] {
    Registry.Remember("stuck.tmp", [&] {
      Inside = true;
      Await(Finish);
      return true;
    });
  });
  Await(Inside);
  int Pauses = 0;
  std::vector<std::string> Paths;
  Registry.DeleteAll([&](const char* Path) { Paths.push_back(Path); }, [&] { return ++Pauses < 3; });
  EXPECT_EQ(Pauses, 3);
  EXPECT_EQ(Paths, std::vector<std::string>{"stuck.tmp"}) << "remembered before it was being created";
  Finish = true;
  Writer.join();
}

}  // namespace
