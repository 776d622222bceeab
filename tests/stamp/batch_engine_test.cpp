// The batch engine with stand-in jobs: every input once whatever the job count, workers that die
// (their input failing alone, their temporary file removed, a new worker or none), what workers
// write on stderr, lines in list order, progress only on a terminal, interrupts.
#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "batch/Engine.h"
#include "batch/InputCollector.h"
#include "imagefile/FileSystem.h"

namespace {

std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

bool Exists(const std::string& Path) {
  struct stat Info;
  return stat(Path.c_str(), &Info) == 0;
}

// The stand-in job writes "<output dir>/<sub dir>/<input>.out" through a temporary file, as
// lumstamp does, and logs each start. Its input's name says how it behaves.
struct TFakeJob {
  std::string OutputDir;
  std::string LogPath;
  int DelayMs = 0;
  const batch::TInputList* List = nullptr;  // for WorkerDied
};

char ActiveTemp[4096];
volatile sig_atomic_t HasActiveTemp = 0;
void RemoveActiveTemp() {
  if (HasActiveTemp) unlink(ActiveTemp);
}

std::string OutputOf(const TFakeJob& Job, const batch::TJobItem& Item) {
  std::string Dir = Job.OutputDir + (Item.SubDir.empty() ? "" : "/" + std::string(Item.SubDir));
  return Dir + "/" + std::string(Item.Input) + ".out";
}

batch::TJobStatus FakeJob(void* Context, const batch::TJobItem& Item, std::string& Message) {
  const TFakeJob& Job = *static_cast<const TFakeJob*>(Context);
  std::string Name(Item.Input);
  std::string Output = OutputOf(Job, Item);
  if (Exists(Output)) {
    Message = Name + ": output exists";
    return batch::TJobStatus::OutputExists;
  }
  int Log = open(Job.LogPath.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  std::string Line = Name + "\n";
  if (write(Log, Line.data(), Line.size()) < 0) return batch::TJobStatus::Failed;
  close(Log);
  if (Name.find("crash") != std::string::npos) raise(SIGSEGV);
  if (Name.find("quit") != std::string::npos) _exit(3);
  if (Name.find("said") != std::string::npos)
    std::fputs("libfake-WARNING **: odd input\n\n  second line \x1b[1m\n", stderr);
  if (Name.find("chatty") != std::string::npos)
    for (int Count = 0; Count < 1000; ++Count) std::fprintf(stderr, "line %d of much text\n", Count);
  if (Name.find("dies") != std::string::npos) {
    // Dies while writing, its temporary file named as lumstamp's are.
    imagefile::TTempFile Temp;
    mkdir(Output.substr(0, Output.rfind('/')).c_str(), 0755);
    if (!imagefile::CreateTempBeside(Output, Temp)) return batch::TJobStatus::Failed;
    if (Name.find("kill9") != std::string::npos) raise(SIGKILL);
    if (Name.find("abort") != std::string::npos) {
      std::fputs("double free or corruption (!prev)\n", stderr);
      abort();
    }
    if (Name.find("doublefree") != std::string::npos) {
      char* volatile Block = static_cast<char*>(std::malloc(64));
      std::free(Block);
      std::free(Block);
    }
    _exit(0);
  }
  if (Name.find("fail") != std::string::npos) {
    Message = Name + ": failed on purpose";
    return batch::TJobStatus::Failed;
  }
  if (Name.find("note") != std::string::npos) Message = Name + ": a note";
  std::string Dir = Output.substr(0, Output.rfind('/'));
  mkdir(Dir.c_str(), 0755);
  std::string Temp = Dir + "/.tmp-" + Name;
  std::snprintf(ActiveTemp, sizeof ActiveTemp, "%s", Temp.c_str());
  HasActiveTemp = 1;
  FILE* File = std::fopen(Temp.c_str(), "wb");
  std::fprintf(File, "stamped %s", Name.c_str());
  std::fclose(File);
  if (Job.DelayMs) std::this_thread::sleep_for(std::chrono::milliseconds(Job.DelayMs));
  if (rename(Temp.c_str(), Output.c_str()) != 0) return batch::TJobStatus::Failed;
  HasActiveTemp = 0;
  return batch::TJobStatus::Done;
}

class TTempDir {
 public:
  TTempDir() {
    char Pattern[] = "/tmp/batch_engine_XXXXXX";
    Path = mkdtemp(Pattern);
  }
  ~TTempDir() { std::system(("rm -rf '" + Path + "'").c_str()); }
  std::string Path;
};

batch::TInputList ListOf(const std::vector<std::string>& Names) {
  batch::TInputList List;
  for (const std::string& Name : Names) List.Add(Name, "", batch::TInputProblem::None);
  return List;
}

std::map<std::string, int> CountLines(const std::string& Text) {
  std::map<std::string, int> Counts;
  std::istringstream In(Text);
  for (std::string Line; std::getline(In, Line);) ++Counts[Line];
  return Counts;
}

// Removes the temporary file of a worker that died, as lumstamp does.
void RemoveTempOfDeadWorker(void* Context, size_t Index, int64_t ProcessId) {
  const TFakeJob& Job = *static_cast<const TFakeJob*>(Context);
  batch::TJobItem Item;
  Item.Input = Job.List->Input(Index);
  Item.SubDir = Job.List->SubDir(Index);
  imagefile::RemoveTempOf(OutputOf(Job, Item), uint64_t(ProcessId));
}

struct TRun {
  batch::TBatchResult Result;
  std::string Messages;
  std::string RawStderr;  // what reached the process's own stderr meanwhile
};

TRun RunInto(const std::string& Dir, const batch::TInputList& List, batch::TEngineSettings Settings, int DelayMs = 0) {
  TFakeJob Job{Dir + "/out", Dir + "/log", DelayMs, &List};
  mkdir(Job.OutputDir.c_str(), 0755);
  std::string ErrorPath = Dir + "/stderr";
  Settings.ErrorFd = open(ErrorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Settings.AbandonWork = RemoveActiveTemp;
  Settings.WorkerDied = RemoveTempOfDeadWorker;
  // This process's stderr goes to a file while the batch runs, to see what the workers leave there.
  std::fflush(stderr);
  int SavedStderr = dup(2);
  int Raw = open((Dir + "/raw-stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(Raw, 2);
  close(Raw);
  TRun Run;
  Run.Result = batch::RunBatch(List, FakeJob, &Job, Settings);
  dup2(SavedStderr, 2);
  close(SavedStderr);
  close(Settings.ErrorFd);
  Run.Messages = ReadFile(ErrorPath);
  Run.RawStderr = ReadFile(Dir + "/raw-stderr");
  return Run;
}

// Good names, and every seventh one behaving badly in one of several ways.
std::vector<std::string> MixedNames(size_t Count) {
  const char* const Bad[] = {"crash", "fail", "quit", "note"};
  std::vector<std::string> Names;
  for (size_t I = 0; I < Count; ++I)
    Names.push_back((I % 7 == 3 ? std::string(Bad[I / 7 % 4]) + "-" : std::string("img-")) + std::to_string(I));
  return Names;
}

TEST(BatchEngine, SameOutcomeWhateverTheJobCount) {
  std::vector<std::string> Names = MixedNames(60);
  batch::TInputList List = ListOf(Names);
  std::string FirstMessages;
  for (unsigned Jobs : {1u, 2u, 3u, 8u}) {
    TTempDir Dir;
    batch::TEngineSettings Settings;
    Settings.Jobs = Jobs;
    TRun Run = RunInto(Dir.Path, List, Settings);
    // 60 inputs: 9 behave badly (3 crash, 2 fail, 2 quit, 2 only note something).
    EXPECT_EQ(Run.Result.Done, 53u) << Jobs;
    EXPECT_EQ(Run.Result.Failed, 7u) << Jobs;
    EXPECT_EQ(Run.Result.ExitCode(), 1);
    std::map<std::string, int> Started = CountLines(ReadFile(Dir.Path + "/log"));
    for (const std::string& Name : Names) {
      EXPECT_EQ(Started[Name], 1) << Name << " with " << Jobs << " jobs";
      bool Good = Name.rfind("img-", 0) == 0 || Name.rfind("note-", 0) == 0;
      EXPECT_EQ(Exists(Dir.Path + "/out/" + Name + ".out"), Good) << Name;
      EXPECT_FALSE(Exists(Dir.Path + "/out/.tmp-" + Name)) << Name;
    }
    // One line per failed input and note, in list order, then the summary.
    std::string Lines = Run.Messages.substr(0, Run.Messages.rfind("53 done, 7 failed, 0 skipped, elapsed"));
    EXPECT_NE(Lines.size(), Run.Messages.size()) << Run.Messages;
    if (Jobs == 1) {
      FirstMessages = Lines;
      EXPECT_NE(Lines.find("crash-3: the process working on it was killed by signal 11 (Segmentation fault)\n"),
                std::string::npos);
      EXPECT_NE(Lines.find("quit-17: the process working on it ended unexpectedly (exit status 3)\n"),
                std::string::npos);
      EXPECT_NE(Lines.find("fail-10: failed on purpose\nquit-17"), std::string::npos) << Lines;
      EXPECT_NE(Lines.find("note-24: a note\n"), std::string::npos);
      EXPECT_EQ(std::count(Lines.begin(), Lines.end(), '\n'), 9);
    } else {
      EXPECT_EQ(Lines, FirstMessages) << Jobs << " jobs";
    }
  }
}

TEST(BatchEngine, ExistingOutputsFailOrAreSkipped) {
  for (bool Skip : {false, true}) {
    TTempDir Dir;
    std::vector<std::string> Names = {"a", "b", "c", "d"};
    mkdir((Dir.Path + "/out").c_str(), 0755);
    for (const char* Done : {"b", "d"}) std::fclose(std::fopen((Dir.Path + "/out/" + Done + ".out").c_str(), "wb"));
    batch::TEngineSettings Settings;
    Settings.Jobs = 2;
    Settings.SkipExisting = Skip;
    TRun Run = RunInto(Dir.Path, ListOf(Names), Settings);
    EXPECT_EQ(Run.Result.Done, 2u);
    EXPECT_EQ(Run.Result.Failed, Skip ? 0u : 2u);
    EXPECT_EQ(Run.Result.Skipped, Skip ? 2u : 0u);
    EXPECT_EQ(Run.Result.ExitCode(), Skip ? 0 : 1);
    EXPECT_EQ(Run.Messages.find("b: output exists\nd: output exists\n") == 0, !Skip) << Run.Messages;
  }
}

TEST(BatchEngine, MirroredSubdirectoriesAndListProblems) {
  TTempDir Dir;
  batch::TInputList List;
  List.Add("top", "", batch::TInputProblem::None);
  List.Add("deep", "a/b", batch::TInputProblem::None);
  List.Add("locked", "a", batch::TInputProblem::DirectoryUnreadable);
  mkdir((Dir.Path + "/out").c_str(), 0755);
  mkdir((Dir.Path + "/out/a").c_str(), 0755);
  batch::TEngineSettings Settings;
  TRun Run = RunInto(Dir.Path, List, Settings);
  EXPECT_TRUE(Exists(Dir.Path + "/out/top.out"));
  EXPECT_TRUE(Exists(Dir.Path + "/out/a/b/deep.out"));
  EXPECT_EQ(Run.Result.Failed, 1u);
  EXPECT_EQ(Run.Messages.find("locked: cannot read the directory\n"), 0u) << Run.Messages;
}

// The names of a directory's entries, sorted.
std::vector<std::string> Listing(const std::string& Dir) {
  std::vector<std::string> Names;
  if (DIR* Handle = opendir(Dir.c_str())) {
    while (const dirent* Entry = readdir(Handle))
      if (std::strcmp(Entry->d_name, ".") != 0 && std::strcmp(Entry->d_name, "..") != 0) Names.push_back(Entry->d_name);
    closedir(Handle);
  }
  std::sort(Names.begin(), Names.end());
  return Names;
}

// A worker that dies while writing (kill -9, an abort, glibc finding its heap corrupt, an exit):
// its input fails with the reason in the caller's words and what the process wrote on stderr, the
// temporary file it left is removed, and a new worker does the rest.
TEST(BatchEngine, AWorkerThatDiesFailsItsInputAloneAndLeavesNoTemporaryFile) {
  const std::vector<std::string> Names = {"img-0", "dies-kill9-1",      "img-2", "dies-abort-3", "img-4",
                                          "img-5", "dies-doublefree-6", "img-7", "dies-exit-8",  "img-9"};
  for (unsigned Jobs : {1u, 3u}) {
    TTempDir Dir;
    batch::TEngineSettings Settings;
    Settings.Jobs = Jobs;
    Settings.Doing = "stamping";
    Settings.Summary = false;
    TRun Run = RunInto(Dir.Path, ListOf(Names), Settings);
    EXPECT_EQ(Run.Result.Done, 6u) << Jobs;
    EXPECT_EQ(Run.Result.Failed, 4u) << Jobs;
    // The outputs and nothing else: no dead worker's temporary file.
    EXPECT_EQ(Listing(Dir.Path + "/out"), (std::vector<std::string>{"img-0.out", "img-2.out", "img-4.out", "img-5.out",
                                                                    "img-7.out", "img-9.out"}))
        << Jobs;
    const std::string Expected =
        "dies-kill9-1: the process stamping it was killed by signal 9 (Killed)\n"
        "dies-abort-3: the process stamping it was killed by signal 6 (Aborted)\n"
        "    double free or corruption (!prev)\n"
        "dies-doublefree-6: the process stamping it was killed by signal 6 (Aborted)\n"
        "    free(): double free detected in tcache 2\n"
        "dies-exit-8: the process stamping it ended unexpectedly (exit status 0)\n";
    EXPECT_EQ(Run.Messages, Expected) << Jobs;
    EXPECT_EQ(Run.RawStderr, "") << "nothing of the workers' is left bare on stderr";
    std::map<std::string, int> Started = CountLines(ReadFile(Dir.Path + "/log"));
    for (const std::string& Name : Names) EXPECT_EQ(Started[Name], 1) << Name;
  }
}

// What a worker writes on stderr (a library's warnings) is shown under its input's line, indented,
// control characters defused, blank lines left out and a flood cut short; an input that succeeded
// gets a line of its own for it.
TEST(BatchEngine, WhatAWorkerWritesOnStderrStandsUnderItsInputsLine) {
  TTempDir Dir;
  batch::TEngineSettings Settings;
  Settings.Jobs = 2;
  Settings.Summary = false;
  TRun Run = RunInto(Dir.Path, ListOf({"img-0", "said-1", "fail-said-2", "chatty-3", "img-4"}), Settings);
  EXPECT_EQ(Run.Result.Done, 4u);
  EXPECT_EQ(Run.Result.Failed, 1u);
  std::string Expected =
      "said-1: messages while working on it:\n"
      "    libfake-WARNING **: odd input\n"
      "      second line ?[1m\n"
      "fail-said-2: failed on purpose\n"
      "    libfake-WARNING **: odd input\n"
      "      second line ?[1m\n"
      "chatty-3: messages while working on it:\n";
  for (int Line = 0; Line < 12; ++Line) Expected += "    line " + std::to_string(Line) + " of much text\n";
  Expected += "    (more left out)\n";
  EXPECT_EQ(Run.Messages, Expected);
  EXPECT_EQ(Run.RawStderr, "");
}

// fork() as the system's, until ForksLeft is used up; then it fails as at the process limit.
int ForksLeft = 0;
int LimitedFork() {
  if (ForksLeft <= 0) {
    errno = EAGAIN;
    return -1;
  }
  --ForksLeft;
  return fork();
}

// When no worker can be started in a dead one's place, the others carry on; with none left, the
// rest fail with the reason. The batch never waits for nothing (an alarm ends the test if it does).
TEST(BatchEngine, WithoutNewWorkersTheOthersCarryOnAndTheRestFailWithTheReason) {
  const std::string NoWorker = ": no process could be started for it (Resource temporarily unavailable)\n";
  const std::string Crash = ": the process working on it was killed by signal 11 (Segmentation fault)\n";
  const struct {
    unsigned Jobs;
    int Forks;
    std::vector<std::string> Names;
    uint64_t Done;
    std::string Messages;
  } Cases[] = {
      {2, 0, {"a", "b", "c"}, 0, "a" + NoWorker + "b" + NoWorker + "c" + NoWorker},
      {2, 2, {"crash-0", "img-1", "img-2", "img-3", "img-4", "img-5", "img-6"}, 6, "crash-0" + Crash},
      {2, 2, {"img-0", "crash-1", "img-2", "img-3", "img-4", "img-5", "img-6"}, 6, "crash-1" + Crash},
      {3, 2, {"img-0", "crash-1", "img-2", "img-3", "img-4", "img-5", "img-6"}, 6, "crash-1" + Crash},
      {1, 1, {"img-0", "crash-1", "img-2", "img-3"}, 1, "crash-1" + Crash + "img-2" + NoWorker + "img-3" + NoWorker},
  };
  for (const auto& Case : Cases) {
    TTempDir Dir;
    batch::TEngineSettings Settings;
    Settings.Jobs = Case.Jobs;
    Settings.Summary = false;
    Settings.Fork = LimitedFork;
    ForksLeft = Case.Forks;
    alarm(60);
    TRun Run = RunInto(Dir.Path, ListOf(Case.Names), Settings, 20);
    alarm(0);
    EXPECT_EQ(Run.Result.Done, Case.Done) << Case.Jobs << " jobs, " << Case.Forks << " forks";
    EXPECT_EQ(Run.Result.Failed, Case.Names.size() - Case.Done);
    EXPECT_EQ(Run.Messages, Case.Messages) << Case.Jobs << " jobs, " << Case.Forks << " forks";
  }
}

// Runs the engine in a process of its own, on a terminal when Terminal is set; returns what it wrote.
std::string OutputOnTerminal(bool Terminal, bool Quiet) {
  TTempDir Dir;
  int Master = -1, Slave = -1;
  if (Terminal) {
    Master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(Master);
    unlockpt(Master);
    Slave = open(ptsname(Master), O_RDWR | O_NOCTTY);
  } else {
    int Pipe[2];
    if (pipe(Pipe) != 0) return "";
    Master = Pipe[0];
    Slave = Pipe[1];
  }
  pid_t Child = fork();
  if (Child == 0) {
    close(Master);
    TFakeJob Job{Dir.Path, Dir.Path + "/log", 120};
    batch::TEngineSettings Settings;
    Settings.Jobs = 2;
    Settings.Quiet = Quiet;
    Settings.ErrorFd = Slave;
    // The caller's words for its items.
    Settings.Items = "files";
    Settings.ItemsPerSecond = "images/s";
    Settings.Done = "stamped";
    batch::TInputList List = ListOf({"a", "b", "fail-c", "d", "e", "f"});
    _exit(batch::RunBatch(List, FakeJob, &Job, Settings).ExitCode());
  }
  close(Slave);
  std::string Output;
  char Buffer[4096];
  ssize_t Got;
  // A terminal's master reports EIO once the last slave is closed.
  while ((Got = read(Master, Buffer, sizeof Buffer)) > 0) Output.append(Buffer, size_t(Got));
  close(Master);
  int Status = 0;
  waitpid(Child, &Status, 0);
  EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 1);
  return Output;
}

TEST(BatchEngine, ProgressOnlyOnATerminalAndNotWhenQuiet) {
  std::string OnTerminal = OutputOnTerminal(true, false);
  EXPECT_NE(OnTerminal.find("\r"), std::string::npos) << OnTerminal;
  EXPECT_NE(OnTerminal.find("/6 files, "), std::string::npos) << OnTerminal;
  EXPECT_NE(OnTerminal.find(" images/s, "), std::string::npos) << OnTerminal;
  EXPECT_NE(OnTerminal.find(" left"), std::string::npos) << OnTerminal;
  // The failure's line stands on a line of its own, the progress line cleared before it.
  EXPECT_NE(OnTerminal.find("\rfail-c: failed on purpose\r\n"), std::string::npos) << OnTerminal;
  EXPECT_NE(OnTerminal.find("\r5 stamped, 1 failed, 0 skipped, elapsed "), std::string::npos) << OnTerminal;

  std::string OnPipe = OutputOnTerminal(false, false);
  EXPECT_EQ(OnPipe.find("fail-c: failed on purpose\n5 stamped, 1 failed, 0 skipped, elapsed "), 0u) << OnPipe;
  EXPECT_EQ(OnPipe.find("\r"), std::string::npos) << OnPipe;
  EXPECT_EQ(std::count(OnPipe.begin(), OnPipe.end(), '\n'), 2);

  std::string Quiet = OutputOnTerminal(true, true);
  EXPECT_EQ(Quiet, "fail-c: failed on purpose\r\n");
}

struct TInterruptCase {
  int Signal;
  bool ToGroup;  // as from a terminal: the signal reaches every process of the batch
  int ExitCode;
};

TEST(BatchEngine, InterruptAbandonsImagesUnderWayAndASecondRunDoesTheRest) {
  const TInterruptCase Cases[] = {{SIGINT, true, 130}, {SIGTERM, false, 143}, {SIGINT, false, 130}};
  for (const TInterruptCase& Case : Cases) {
    TTempDir Dir;
    std::vector<std::string> Names;
    for (int I = 0; I < 30; ++I) Names.push_back("img-" + std::to_string(I));
    batch::TInputList List = ListOf(Names);
    mkdir((Dir.Path + "/out").c_str(), 0755);
    pid_t Child = fork();
    if (Child == 0) {
      setpgid(0, 0);
      TFakeJob Job{Dir.Path + "/out", Dir.Path + "/log", 150};
      batch::TEngineSettings Settings;
      Settings.Jobs = 3;
      Settings.Quiet = true;
      Settings.AbandonWork = RemoveActiveTemp;
      Settings.ErrorFd = open((Dir.Path + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      _exit(batch::RunBatch(List, FakeJob, &Job, Settings).ExitCode());
    }
    setpgid(Child, Child);
    auto Finished = [&] {
      int Count = 0;
      for (const std::string& Name : Names) Count += Exists(Dir.Path + "/out/" + Name + ".out");
      return Count;
    };
    for (int Wait = 0; Wait < 500 && Finished() < 4; ++Wait) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Mid-image: every worker holds a temporary file now.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    kill(Case.ToGroup ? -Child : Child, Case.Signal);
    int Status = 0;
    waitpid(Child, &Status, 0);
    ASSERT_TRUE(WIFEXITED(Status)) << Case.Signal;
    EXPECT_EQ(WEXITSTATUS(Status), Case.ExitCode);
    int Before = Finished();
    EXPECT_GE(Before, 4);
    EXPECT_LT(Before, 30);
    for (const std::string& Name : Names) EXPECT_FALSE(Exists(Dir.Path + "/out/.tmp-" + Name)) << Name;
    // Abandoned images are not failures.
    EXPECT_EQ(ReadFile(Dir.Path + "/stderr"), "");

    batch::TEngineSettings Settings;
    Settings.Jobs = 2;
    Settings.SkipExisting = true;
    TRun Again = RunInto(Dir.Path, List, Settings);
    EXPECT_EQ(Again.Result.ExitCode(), 0) << Again.Messages;
    EXPECT_EQ(Again.Result.Skipped, uint64_t(Before));
    EXPECT_EQ(Again.Result.Done, uint64_t(30 - Before));
    for (const std::string& Name : Names) EXPECT_EQ(ReadFile(Dir.Path + "/out/" + Name + ".out"), "stamped " + Name);
    // Each image was started at most twice (once abandoned) and written once: the skips were not started again.
    std::map<std::string, int> Started = CountLines(ReadFile(Dir.Path + "/log"));
    int Twice = 0;
    for (const std::string& Name : Names) {
      EXPECT_GE(Started[Name], 1);
      EXPECT_LE(Started[Name], 2);
      Twice += Started[Name] == 2;
    }
    // The workers were mid-image when the signal came: they abandoned those, one each at most.
    EXPECT_GE(Twice, 1);
    EXPECT_LE(Twice, 3);
  }
}

}  // namespace
#endif
