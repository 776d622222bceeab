// Reading inputs with the reason they cannot be read, file identity, and the writer: temporary file
// beside the output, durable write, no-replace commit, permissions, clean-up on interrupt, and the
// temporary files' names, which tell a later run those of a run that is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <objidl.h>
#else
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "imagefile/FileSystem.h"
#include "tests/stamp/imagefile_fixtures.h"

using namespace imagefile;
namespace fs = std::filesystem;

namespace {

std::string Utf8(const fs::path& Path) {
  const std::u8string Text = Path.u8string();
  return std::string(Text.begin(), Text.end());
}

fs::path FromUtf8(const std::string& Text) { return fs::path(std::u8string(Text.begin(), Text.end())); }

// A fresh directory for one test, removed with everything in it afterwards.
class TScratch {
 public:
  TScratch() {
    static std::atomic<int> Count{0};
    std::error_code Error;
    // ctest runs each test in a process of its own, several at once: the process id and the clock
    // keep their directories apart, and create_directory refuses one that is already there.
#ifdef _WIN32
    const unsigned long Process = GetCurrentProcessId();
#else
    const unsigned long Process = static_cast<unsigned long>(getpid());
#endif
    const auto Now = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int Attempt = 0;; ++Attempt) {
      Root_ = fs::temp_directory_path(Error) /
              ("imagefile-test-" + std::to_string(Process) + "-" + std::to_string(Now) + "-" +
               std::to_string(Count++));
      if (fs::create_directory(Root_, Error) || Attempt == 100) break;
    }
  }
  ~TScratch() {
    std::error_code Error;
    fs::remove_all(Root_, Error);
  }
  fs::path Path(const char* Name) const { return Root_ / FromUtf8(Name); }
  TPath operator()(const char* Name) const { return Path(Name).native(); }
  const fs::path& Root() const { return Root_; }

 private:
  fs::path Root_;
};

void WriteFile(const fs::path& Path, const std::string& Text) {
  std::ofstream(Path, std::ios::binary) << Text;
}

std::string ReadText(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// The names in a directory, sorted.
std::vector<std::string> Names(const fs::path& Directory) {
  std::vector<std::string> Out;
  for (const fs::directory_entry& Entry : fs::directory_iterator(Directory)) Out.push_back(Utf8(Entry.path().filename()));
  std::sort(Out.begin(), Out.end());
  return Out;
}

// Writes Text to a new temporary file beside Final and commits it; the temporary file is removed
// unless the commit moved it into place.
TCommit WriteOutput(const TPath& Final, const std::string& Text, bool Overwrite) {
  TTempFile Temp;
  if (!CreateTempBeside(Final, Temp)) return TCommit::Failed;
  if (!WriteDurably(Temp, reinterpret_cast<const uint8_t*>(Text.data()), Text.size())) {
    RemoveTemp(Temp);
    return TCommit::Failed;
  }
  const TCommit Result = CommitTemp(Temp, Final, Overwrite);
  if (Result != TCommit::Done) RemoveTemp(Temp);
  return Result;
}

TEST(FileSystem, ReadsAFileOrSaysWhyNot) {
  TScratch Dir;
  WriteFile(Dir.Path("photo.jpg"), "\xFF\xD8\xFF pretend");
  WriteFile(Dir.Path("фото 写真.jpg"), "named in two scripts");
  WriteFile(Dir.Path("empty.jpg"), "");
  fs::create_directory(Dir.Path("folder.jpg"));
  const struct {
    const char* Name;
    TProblem Why;
    std::string Content;
  } Cases[] = {
      {"photo.jpg", TProblem::None, "\xFF\xD8\xFF pretend"},
      {"фото 写真.jpg", TProblem::None, "named in two scripts"},
      {"missing.jpg", TProblem::NotFound, ""},
      {"missing-folder/photo.jpg", TProblem::NotFound, ""},
      {"photo.jpg/inside.jpg", TProblem::NotFound, ""},
      {"empty.jpg", TProblem::Empty, ""},
      {"folder.jpg", TProblem::NotAFile, ""},
  };
  for (const auto& C : Cases) {
    std::vector<uint8_t> Data{1, 2, 3};
    TProblem Why = TProblem::Corrupt;
    EXPECT_EQ(ReadWholeFile(Dir(C.Name), Data, Why), C.Why == TProblem::None) << C.Name;
    EXPECT_EQ(Why, C.Why) << C.Name;
    EXPECT_EQ(std::string(Data.begin(), Data.end()), C.Content) << C.Name;
    // Mapped, the same bytes or the same reason.
    TMappedFile Mapped;
    Why = TProblem::Corrupt;
    EXPECT_EQ(Mapped.Open(Dir(C.Name), Why), C.Why == TProblem::None) << C.Name;
    EXPECT_EQ(Why, C.Why) << C.Name;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Mapped.Data()), Mapped.Size()), C.Content) << C.Name;
  }
}

#ifndef _WIN32
TEST(FileSystem, PipesAndFailingReadsAreReportedNotWaitedOn) {
  TScratch Dir;
  ASSERT_EQ(mkfifo(Dir("pipe.jpg").c_str(), 0600), 0);
  std::vector<uint8_t> Data;
  TProblem Why = TProblem::None;
  EXPECT_FALSE(ReadWholeFile(Dir("pipe.jpg"), Data, Why));
  EXPECT_EQ(Why, TProblem::NotAFile);
  TMappedFile Mapped;
  EXPECT_FALSE(Mapped.Open(Dir("pipe.jpg"), Why));
  EXPECT_EQ(Why, TProblem::NotAFile);
#ifdef __linux__
  // A regular file whose read fails with EIO (address 0 of the process's own memory).
  EXPECT_FALSE(ReadWholeFile("/proc/self/mem", Data, Why));
  EXPECT_EQ(Why, TProblem::Unreadable);
#endif
}
#endif

TEST(FileSystem, FileIdentityIgnoresSpelling) {
  TScratch Dir;
  WriteFile(Dir.Path("a.jpg"), "a");
  WriteFile(Dir.Path("b.jpg"), "b");
  fs::create_directory(Dir.Path("sub"));
  TFileId A, Again, B;
  ASSERT_TRUE(GetFileId(Dir("a.jpg"), A));
  ASSERT_TRUE(GetFileId(Dir("sub/../a.jpg"), Again));
  ASSERT_TRUE(GetFileId(Dir("b.jpg"), B));
  EXPECT_TRUE(A == Again);
  EXPECT_FALSE(A == B);
  std::error_code Error;
  fs::create_hard_link(Dir.Path("a.jpg"), Dir.Path("link.jpg"), Error);
  if (!Error) {
    TFileId Link;
    ASSERT_TRUE(GetFileId(Dir("link.jpg"), Link));
    EXPECT_TRUE(A == Link);
  }
  TFileId Missing;
  EXPECT_FALSE(GetFileId(Dir("missing.jpg"), Missing));
  EXPECT_TRUE(IsDirectory(Dir("sub")));
  EXPECT_FALSE(IsDirectory(Dir("a.jpg")));
  EXPECT_FALSE(IsDirectory(Dir("missing")));
}

TEST(FileSystem, TemporaryFilesAreHiddenUniqueAndBesideTheOutput) {
  TScratch Dir;
  const std::string LongName = std::string(100, 'x') + "ж.jpg";  // the cut falls inside nothing
  for (const std::string& Name : {std::string("out.jpg"), std::string("фото.jpg"), LongName}) {
    TTempFile First, Second;
    ASSERT_TRUE(CreateTempBeside(Dir(Name.c_str()), First));
    ASSERT_TRUE(CreateTempBeside(Dir(Name.c_str()), Second));
    EXPECT_NE(First.Path(), Second.Path());
    for (TTempFile* Temp : {&First, &Second}) {
      const fs::path Path(Temp->Path());
      EXPECT_EQ(Path.parent_path(), Dir.Root());
      EXPECT_EQ(Utf8(Path.filename())[0], '.');
      EXPECT_TRUE(fs::is_regular_file(Path));
      EXPECT_EQ(fs::file_size(Path), 0u);
#ifdef _WIN32
      EXPECT_TRUE(GetFileAttributesW(Temp->Path().c_str()) & FILE_ATTRIBUTE_HIDDEN);
#endif
      RemoveTemp(*Temp);
      EXPECT_FALSE(fs::exists(Path));
    }
  }
  TTempFile Temp;
  EXPECT_FALSE(CreateTempBeside(Dir("missing-folder/out.jpg"), Temp));
  EXPECT_TRUE(Temp.Path().empty());
}

// ASCII text as a path.
TPath AsPath(const std::string& Text) { return TPath(Text.begin(), Text.end()); }

bool Parses(const TPath& Name, TTempOwner& Owner) {
  return ParseTempFileName(std::basic_string_view<TPath::value_type>(Name), Owner);
}

TEST(FileSystem, TemporaryNamesCarryTheirOwnerAndNothingElseReadsAsOne) {
  const TTempOwner Owner{48213, 9134522, 0x12345678 & ((1u << HostTagBits) - 1)};
  EXPECT_EQ(TempFileName(AsPath("photo.jpg"), Owner, 0), AsPath(".photo.jpg.48213-9134522-jdivty.tmp"));
  EXPECT_EQ(TempFileName(AsPath("photo.jpg"), Owner, 7), AsPath(".photo.jpg.48213-9134522-jdivty-7.tmp"));
  const TPath Long = AsPath(std::string(100, 'x'));
  const TTempOwner Largest{UINT64_MAX / 10, UINT64_MAX, (1u << HostTagBits) - 1};
  for (const TPath& Base : {AsPath("photo.jpg"), FromUtf8("фото.jpg").native(), Long + AsPath("-1.jpg"),
                            AsPath(".hidden"), AsPath("a.1-2-abcdef.tmp"), TPath()})
    for (const TTempOwner& Who : {Owner, Largest, TTempOwner{1, 0, 0}})
      for (unsigned Attempt : {0u, 1u, MaxTempAttempts - 1}) {
        TTempOwner Read;
        EXPECT_TRUE(Parses(TempFileName(Base, Who, Attempt), Read)) << Utf8(TempFileName(Base, Who, Attempt));
        EXPECT_TRUE(Read == Who);
      }
  // Outputs that differ only beyond the part of the name that is kept get names of their own.
  EXPECT_NE(TempFileName(Long + AsPath("-1.jpg"), Owner, 0), TempFileName(Long + AsPath("-2.jpg"), Owner, 0));
  EXPECT_LT(TempFileName(Long + AsPath("-1.jpg"), Owner, 0).size(), 120u);

  for (const char* Lookalike : {
           ".photo.jpg.tmp",                             // the pattern's words without an owner
           "photo.jpg.48213-9134522-jdivty.tmp",         // not hidden
           ".48213-9134522-jdivty.tmp",                  // no base name
           ".photo.jpg.abcdefgh.tmp",                    // random letters
           ".photo.jpg.48213-jdivty.tmp",                // no start time
           ".photo.jpg.48213-9134522-jdivt.tmp",         // five letters
           ".photo.jpg.48213-9134522-jdivtyy.tmp",       // seven
           ".photo.jpg.48213-9134522-JDIVTY.tmp",        // capitals
           ".photo.jpg.48213-9134522-jdivt1.tmp",        // a letter that is not ours
           ".photo.jpg.048213-9134522-jdivty.tmp",       // a leading zero
           ".photo.jpg.-9134522-jdivty.tmp",             // no process
           ".photo.jpg.48213 -9134522-jdivty.tmp",       // a space
           ".photo.jpg.99999999999999999999-1-jdivty.tmp",  // an id too long
           ".photo.jpg.48213-99999999999999999999-jdivty.tmp",  // beyond 64 bits
           ".photo.jpg.48213-9134522-jdivty-0.tmp",      // attempt 0 is written without a number
           ".photo.jpg.48213-9134522-jdivty-16.tmp",     // beyond the attempts
           ".photo.jpg.48213-9134522-jdivty-.tmp",       //
           ".photo.jpg.48213-9134522-jdivty-1-2.tmp",    // a fifth field
           ".photo.jpg.48213-9134522-jdivty.TMP",        //
           ".photo.jpg.48213-9134522-jdivty.tmp.bak",    //
           ".photo.jpg.48213-9134522-jdivty.tmp~",       //
       }) {
    TTempOwner Read;
    EXPECT_FALSE(Parses(AsPath(Lookalike), Read)) << Lookalike;
  }
}

// A sweep removes the temporary files of owners that are gone and nothing else: not a live
// process's, not another host's (it cannot be asked about), not a directory, not a name that
// only looks like ours.
TEST(FileSystem, ASweepRemovesOnlyTheTemporaryFilesOfOwnersThatAreGone) {
  TScratch Dir;
  const TTempOwner Self = CurrentTempOwner();
  TTempOwner Reused = Self;  // this process's id with another start time: an earlier process's
  Reused.Started += 1;
  TTempOwner Gone = Self;  // an id no process has
  Gone.Process = 2147483000;
  TTempOwner Elsewhere = Gone;
  Elsewhere.Host ^= 1;
  const auto Name = [](const TTempOwner& Owner, unsigned Attempt) {
    return TempFileName(AsPath("out.jpg"), Owner, Attempt);
  };
  const struct {
    TPath Name;
    bool Removed;
  } Files[] = {
      {Name(Self, 0), false},     {Name(Self, 3), false},
      {Name(Reused, 0), true},    {Name(Gone, 0), true},
      {Name(Gone, 2), true},      {Name(Elsewhere, 0), false},
      {Name(Gone, 0) + AsPath(".bak"), false},
      {Name(Gone, 0).substr(1), false},
      {AsPath(".out.jpg.tmp"), false},
      {AsPath("out.jpg"), false},
  };
  for (const auto& File : Files) WriteFile(Dir.Root() / File.Name, "x");
  const fs::path Folder = Dir.Root() / Name(Gone, 5);
  fs::create_directory(Folder);
  EXPECT_EQ(RemoveDeadTempsBeside(Dir("any.jpg")), 3u);
  for (const auto& File : Files) EXPECT_EQ(fs::exists(Dir.Root() / File.Name), !File.Removed) << Utf8(File.Name);
  EXPECT_TRUE(fs::is_directory(Folder));
  EXPECT_EQ(RemoveDeadTempsBeside(Dir("missing-folder/any.jpg")), 0u);
}

TEST(FileSystem, CommitNeverReplacesWithoutOverwrite) {
  TScratch Dir;
  EXPECT_EQ(WriteOutput(Dir("out.jpg"), "first", false), TCommit::Done);
  EXPECT_EQ(ReadText(Dir.Path("out.jpg")), "first");
#ifdef _WIN32
  EXPECT_FALSE(GetFileAttributesW(Dir("out.jpg").c_str()) & FILE_ATTRIBUTE_HIDDEN);
#endif
  EXPECT_EQ(WriteOutput(Dir("out.jpg"), "second", false), TCommit::Exists);
  EXPECT_EQ(ReadText(Dir.Path("out.jpg")), "first");
  EXPECT_EQ(WriteOutput(Dir("out.jpg"), "third", true), TCommit::Done);
  EXPECT_EQ(ReadText(Dir.Path("out.jpg")), "third");
  fs::create_directory(Dir.Path("folder.jpg"));
  EXPECT_NE(WriteOutput(Dir("folder.jpg"), "into a directory", true), TCommit::Done);
  EXPECT_EQ(WriteOutput(Dir("folder.jpg"), "into a directory", false), TCommit::Exists);
  EXPECT_TRUE(fs::is_directory(Dir.Path("folder.jpg")));
  // Nothing but the outputs is left: no temporary file after a refused commit.
  EXPECT_EQ(Names(Dir.Root()), (std::vector<std::string>{"folder.jpg", "out.jpg"}));
}

// The writer says a full disk in its own words, and any other failure as one it cannot write.
TEST(FileSystem, WritingTheOutputSaysWhyItFailed) {
  TScratch Dir;
  TTempFile Temp;
  ASSERT_TRUE(CreateTempBeside(Dir("out.png"), Temp));
  TProblem Why = TProblem::Corrupt;
  EXPECT_TRUE(WriteDurably(Temp, reinterpret_cast<const uint8_t*>("encoded bytes"), 13, &Why));
  EXPECT_EQ(Why, TProblem::None);
  EXPECT_EQ(ReadText(fs::path(Temp.Path())), "encoded bytes");
  RemoveTemp(Temp);
  EXPECT_FALSE(WriteDurably(Temp, reinterpret_cast<const uint8_t*>("encoded bytes"), 13, &Why)) << "a file that is gone";
  EXPECT_EQ(Why, TProblem::CannotWrite);
}

TEST(FileSystem, WritersRacingForOneNameLeaveExactlyOneWholeOutput) {
  TScratch Dir;
  constexpr int Writers = 8;
  std::vector<TCommit> Results(Writers, TCommit::Failed);
  std::vector<std::thread> Threads;
  std::atomic<bool> Go{false};
  for (int I = 0; I < Writers; ++I)
    Threads.emplace_back([&, I] {
      TTempFile Temp;
      const std::string Text(1000, char('a' + I));
      if (!CreateTempBeside(Dir("out.jpg"), Temp) ||
          !WriteDurably(Temp, reinterpret_cast<const uint8_t*>(Text.data()), Text.size()))
        return;
      while (!Go) std::this_thread::yield();
      Results[I] = CommitTemp(Temp, Dir("out.jpg"), false);
      if (Results[I] != TCommit::Done) RemoveTemp(Temp);
    });
  Go = true;
  for (std::thread& T : Threads) T.join();
  EXPECT_EQ(std::count(Results.begin(), Results.end(), TCommit::Done), 1);
  EXPECT_EQ(std::count(Results.begin(), Results.end(), TCommit::Exists), Writers - 1);
  const int Winner = int(std::find(Results.begin(), Results.end(), TCommit::Done) - Results.begin());
  EXPECT_EQ(ReadText(Dir.Path("out.jpg")), std::string(1000, char('a' + Winner)));
  EXPECT_EQ(Names(Dir.Root()), std::vector<std::string>{"out.jpg"});
}

#ifndef _WIN32
TEST(FileSystem, OutputsGetTheUmasksPermissionsNotThoseOfATemporaryFile) {
  TScratch Dir;
  for (const mode_t Mask : {mode_t(022), mode_t(077), mode_t(002), mode_t(0)}) {
    const mode_t Previous = umask(Mask);
    const std::string Name = "out" + std::to_string(Mask) + ".jpg";
    const TCommit Result = WriteOutput(Dir(Name.c_str()), "pixels", false);
    umask(Previous);
    ASSERT_EQ(Result, TCommit::Done);
    struct stat Info;
    ASSERT_EQ(stat(Dir(Name.c_str()).c_str(), &Info), 0);
    EXPECT_EQ(Info.st_mode & 0777, 0666 & ~Mask) << "umask " << Mask;
  }
}

// In a shared folder another user can put a symbolic link where the temporary file was, before it
// is written or before it is committed. The writer writes through the descriptor its creation
// opened, so the file the link names is never touched; the commit sees that the name no longer
// leads to the file written and fails rather than make the link the output; and removing the
// temporary file leaves what is not ours alone. Replaced by a file of someone else's, the same.
TEST(FileSystem, ALinkPutInPlaceOfTheTemporaryFileIsNeitherWrittenThroughNorCommitted) {
  TScratch Dir;
  WriteFile(Dir.Path("victim.txt"), "precious");
  for (const bool Link : {true, false})
    for (const bool BeforeWriting : {true, false})
      for (const bool Overwrite : {false, true}) {
        const std::string Case = std::string(Link ? "a link" : "a file") +
                                 (BeforeWriting ? " before writing" : " before committing") +
                                 (Overwrite ? ", overwriting" : "");
        TTempFile Temp;
        ASSERT_TRUE(CreateTempBeside(Dir("out.jpg"), Temp)) << Case;
        const TPath Name = Temp.Path();
        const auto Replace = [&] {
          ASSERT_EQ(unlink(Name.c_str()), 0);
          if (Link)
            ASSERT_EQ(symlink(Dir("victim.txt").c_str(), Name.c_str()), 0);
          else
            WriteFile(fs::path(Name), "theirs");
        };
        if (BeforeWriting) Replace();
        TProblem Why = TProblem::None;
        EXPECT_TRUE(WriteDurably(Temp, reinterpret_cast<const uint8_t*>("pixels"), 6, &Why)) << Case;
        if (!BeforeWriting) Replace();
        EXPECT_EQ(ReadText(Dir.Path("victim.txt")), "precious") << Case;
        EXPECT_EQ(CommitTemp(Temp, Dir("out.jpg"), Overwrite), TCommit::Failed) << Case;
        EXPECT_FALSE(fs::exists(fs::symlink_status(Dir.Path("out.jpg")))) << Case;
        RemoveTemp(Temp);
        EXPECT_EQ(fs::is_symlink(fs::path(Name)), Link) << Case << ": what is not ours stays";
        EXPECT_EQ(ReadText(fs::path(Name)), Link ? "precious" : "theirs") << Case;
        EXPECT_EQ(ReadText(Dir.Path("victim.txt")), "precious") << Case;
        fs::remove(fs::path(Name));
        EXPECT_EQ(Names(Dir.Root()), std::vector<std::string>{"victim.txt"}) << Case;
      }
}

// An interrupted writer: a child process with an interrupt handler like lumstamp's is killed while
// two temporary files exist, after it has finished one output.
TEST(FileSystem, AnInterruptHandlerRemovesTemporaryFilesButNotFinishedOutputs) {
  TScratch Dir;
  int Pipe[2];
  ASSERT_EQ(pipe(Pipe), 0);
  const pid_t Child = fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    signal(SIGTERM, [](int) {
      RemoveActiveTemp();
      _exit(143);
    });
    TTempFile First, Second;
    const bool Made = WriteOutput(Dir("done.jpg"), "whole", false) == TCommit::Done &&
                      CreateTempBeside(Dir("a.jpg"), First) && CreateTempBeside(Dir("b.jpg"), Second) &&
                      WriteDurably(Second, reinterpret_cast<const uint8_t*>("half"), 4);
    const char Ready = Made ? 'y' : 'n';
    if (write(Pipe[1], &Ready, 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(Pipe[1]);
  char Ready = 0;
  ASSERT_EQ(read(Pipe[0], &Ready, 1), 1);
  close(Pipe[0]);
  EXPECT_EQ(Ready, 'y');
  EXPECT_EQ(Names(Dir.Root()).size(), 3u);
  kill(Child, SIGTERM);
  int Status = 0;
  ASSERT_EQ(waitpid(Child, &Status, 0), Child);
  EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 143);
  EXPECT_EQ(Names(Dir.Root()), std::vector<std::string>{"done.jpg"});
  EXPECT_EQ(ReadText(Dir.Path("done.jpg")), "whole");
}

// A process killed outright leaves its temporary file: left alone while the process runs; once it
// is dead (even not yet reaped) removed by name, as the batch engine does for a worker, or by a
// sweep, as a later run does.
TEST(FileSystem, AProcessKilledOutrightLeavesATemporaryFileThatGoesAfterItsDeath) {
  for (const bool ByName : {true, false}) {
    TScratch Dir;
    int Pipe[2];
    ASSERT_EQ(pipe(Pipe), 0);
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      TTempFile Temp;
      const char Ready = CreateTempBeside(Dir("out.jpg"), Temp) ? 'y' : 'n';
      if (write(Pipe[1], &Ready, 1) != 1) _exit(1);
      for (;;) pause();
    }
    close(Pipe[1]);
    char Ready = 0;
    ASSERT_EQ(read(Pipe[0], &Ready, 1), 1);
    close(Pipe[0]);
    EXPECT_EQ(Ready, 'y');
    ASSERT_EQ(Names(Dir.Root()).size(), 1u);
    EXPECT_EQ(RemoveDeadTempsBeside(Dir("out.jpg")), 0u) << "a live process's file";
    kill(Child, SIGKILL);
    siginfo_t Info;
    ASSERT_EQ(waitid(P_PID, id_t(Child), &Info, WEXITED | WNOWAIT), 0);
    EXPECT_EQ(Names(Dir.Root()).size(), 1u) << "kill -9 leaves it";
    if (ByName)
      RemoveTempOf(Dir("out.jpg"), uint64_t(Child));
    else
      EXPECT_EQ(RemoveDeadTempsBeside(Dir("out.jpg")), 1u);
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    EXPECT_EQ(Names(Dir.Root()), std::vector<std::string>{}) << (ByName ? "by name" : "by a sweep");
  }
}

// libpng and libgdiplus can report success on a full disk: the writer must not.
TEST(FileSystem, AFullDiskIsAFailureAndLeavesNothingBehind) {
  TScratch Dir;
  const fs::path Mount = Dir.Path("small");
  fs::create_directory(Mount);
  if (mount("tmpfs", Mount.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root in a namespace that allows it)";
  // Unmounted before the scratch directory goes, whatever the checks say.
  struct TUnmount {
    const fs::path& Path;
    ~TUnmount() { umount(Path.c_str()); }
  } Unmount{Mount};
  const TPath Final = (Mount / "out.jpg").native();
  TTempFile Temp;
  ASSERT_TRUE(CreateTempBeside(Final, Temp));
  const std::string Big(256 * 1024, 'x');
  TProblem Why = TProblem::None;
  EXPECT_FALSE(WriteDurably(Temp, reinterpret_cast<const uint8_t*>(Big.data()), Big.size(), &Why));
  EXPECT_EQ(Why, TProblem::NoSpace);
  RemoveTemp(Temp);
  EXPECT_EQ(WriteOutput(Final, Big, false), TCommit::Failed);
  EXPECT_FALSE(fs::exists(Final));
  EXPECT_TRUE(Names(Mount).empty());
  EXPECT_EQ(WriteOutput(Final, std::string(16 * 1024, 'y'), false), TCommit::Done) << "a file that fits";
  EXPECT_EQ(fs::file_size(Final), 16u * 1024);
}
#endif

}  // namespace
