// The batch engine on POSIX: a pool of worker processes forked up front, each handed one input at
// a time over a socket and answering with the outcome. A worker that dies fails its input only and
// is replaced. SIGINT and SIGTERM stop the batch: busy workers abandon their image (their
// temporary file removed), finished outputs stay.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "batch/Engine.h"
#include "batch/Reporter.h"
#include "imagefile/DisplayName.h"

namespace batch {

namespace {

// A worker's answer is this header followed by Length bytes of message.
struct TAnswer {
  uint64_t Index;
  int32_t Status;
  uint32_t Length;
};
constexpr size_t MaxMessage = 16 * 1024;

volatile sig_atomic_t PendingSignal = 0;
int WakeFd = -1;  // the write end of the parent's wake-up pipe
void (*AbandonInWorker)() = nullptr;

void OnParentSignal(int Signal) {
  int Saved = errno;
  if (PendingSignal == 0) PendingSignal = Signal;
  char Byte = 1;
  if (write(WakeFd, &Byte, 1) < 0) {
    // The pipe is full: a wake-up is pending anyway.
  }
  errno = Saved;
}

void OnWorkerSignal(int Signal) {
  if (AbandonInWorker) AbandonInWorker();
  // Ends by the signal itself, once this handler returns and unblocks it.
  signal(Signal, SIG_DFL);
  raise(Signal);
}

bool WriteAll(int Fd, const void* Data, size_t Size) {
  const char* Bytes = static_cast<const char*>(Data);
  while (Size > 0) {
    ssize_t Done = write(Fd, Bytes, Size);
    if (Done < 0 && errno == EINTR) continue;
    if (Done <= 0) return false;
    Bytes += Done;
    Size -= size_t(Done);
  }
  return true;
}

bool ReadAll(int Fd, void* Data, size_t Size) {
  char* Bytes = static_cast<char*>(Data);
  while (Size > 0) {
    ssize_t Done = read(Fd, Bytes, Size);
    if (Done < 0 && errno == EINTR) continue;
    if (Done <= 0) return false;
    Bytes += Done;
    Size -= size_t(Done);
  }
  return true;
}

TJobItem ItemAt(const TInputList& List, size_t Index) {
  TJobItem Item;
  Item.Input = List.Input(Index);
  Item.SubDir = List.SubDir(Index);
  Item.Index = Index;
  return Item;
}

struct TWorker {
  pid_t Pid = -1;
  int Fd = -1;
  bool Busy = false;
  size_t Index = 0;
};

// A worker's life: read an index, do the job, answer; until the parent closes the socket.
[[noreturn]] void WorkerMain(int Fd, const TInputList& List, TJobFunction Job, void* Context) {
  std::string Message;
  std::string Answer;
  uint64_t Index;
  while (ReadAll(Fd, &Index, sizeof Index)) {
    if (Index >= List.Size()) break;
    Message.clear();
    TJobStatus Status = Job(Context, ItemAt(List, size_t(Index)), Message);
    if (Message.size() > MaxMessage) Message.resize(MaxMessage);
    TAnswer Header{Index, int32_t(Status), uint32_t(Message.size())};
    Answer.assign(reinterpret_cast<const char*>(&Header), sizeof Header);
    Answer += Message;
    if (!WriteAll(Fd, Answer.data(), Answer.size())) break;
  }
  _exit(0);
}

class TPool {
 public:
  TPool(const TInputList& Inputs, TJobFunction JobFunction, void* JobContext, const TEngineSettings& Options)
      : List(Inputs), Job(JobFunction), Context(JobContext), Settings(Options), Reporter(Options, Inputs.Size()) {}

  TBatchResult Run();

 private:
  bool Spawn(TWorker& Worker);
  void HandOut();
  void Collect(TWorker& Worker);
  void Stop(int Signal);
  void Bury(TWorker& Worker, int& Status);
  // The input's name after the line prefix, to start a line of the engine's own.
  std::string NameOf(size_t Index) const;

  const TInputList& List;
  TJobFunction Job;
  void* Context;
  const TEngineSettings& Settings;
  TReporter Reporter;
  std::vector<TWorker> Workers;
  int WakeRead = -1;
  size_t Next = 0;
  int StopSignal = 0;
  bool CannotSpawn = false;
};

std::string TPool::NameOf(size_t Index) const {
  return Settings.LinePrefix + imagefile::DisplayName(List.Input(Index));
}

bool TPool::Spawn(TWorker& Worker) {
  int Pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, Pair) != 0) return false;
  // Signals wait until the new worker has its own handlers.
  sigset_t Block, Previous;
  sigemptyset(&Block);
  sigaddset(&Block, SIGINT);
  sigaddset(&Block, SIGTERM);
  sigprocmask(SIG_BLOCK, &Block, &Previous);
  std::fflush(nullptr);
  pid_t Parent = getpid();
  pid_t Pid = fork();
  if (Pid == 0) {
    close(Pair[0]);
    for (const TWorker& Other : Workers)
      if (Other.Fd >= 0) close(Other.Fd);
    close(WakeRead);
    close(WakeFd);
    struct sigaction Action;
    std::memset(&Action, 0, sizeof Action);
    Action.sa_handler = OnWorkerSignal;
    Action.sa_mask = Block;
    sigaction(SIGINT, &Action, nullptr);
    sigaction(SIGTERM, &Action, nullptr);
#ifdef __linux__
    // A parent killed outright takes its workers along, their temporary files removed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
    if (getppid() != Parent) _exit(0);
#ifdef __GLIBC__
    // A worker handles one image after another, of much the same size: its freed memory is kept
    // for the next one rather than unmapped and faulted in again (that was a third of an image's
    // time). Its peak stays that of its largest image.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
#endif
    sigprocmask(SIG_SETMASK, &Previous, nullptr);
    WorkerMain(Pair[1], List, Job, Context);
  }
  sigprocmask(SIG_SETMASK, &Previous, nullptr);
  close(Pair[1]);
  if (Pid < 0) {
    close(Pair[0]);
    return false;
  }
  Worker.Pid = Pid;
  Worker.Fd = Pair[0];
  Worker.Busy = false;
  return true;
}

void TPool::Bury(TWorker& Worker, int& Status) {
  close(Worker.Fd);
  Status = 0;
  while (waitpid(Worker.Pid, &Status, 0) < 0 && errno == EINTR) {
  }
  Worker.Pid = -1;
  Worker.Fd = -1;
  Worker.Busy = false;
}

void TPool::HandOut() {
  for (TWorker& Worker : Workers) {
    while (!StopSignal && Next < List.Size() && Reporter.MayStart(Next) && !Worker.Busy) {
      if (List.Problem(Next) != TInputProblem::None) {
        Reporter.Finish(Next, TJobStatus::Failed, NameOf(Next) + ": " + InputProblemText(List.Problem(Next)));
        ++Next;
        continue;
      }
      if (Worker.Pid < 0 && !Spawn(Worker)) {
        // Without workers at all nothing can be done; with some, the batch goes on with fewer.
        CannotSpawn = std::none_of(Workers.begin(), Workers.end(), [](const TWorker& W) { return W.Pid >= 0; });
        if (CannotSpawn) {
          std::string Line =
              std::string(Settings.LinePrefix) + "cannot start a worker process: " + std::strerror(errno) + "\n";
          WriteText(Settings.ErrorFd, Line);
        }
        return;
      }
      uint64_t Index = Next;
      if (!WriteAll(Worker.Fd, &Index, sizeof Index)) {
        // It died while idle: it is replaced on the next round.
        int Status;
        Bury(Worker, Status);
        continue;
      }
      Worker.Busy = true;
      Worker.Index = Next++;
    }
  }
}

void TPool::Collect(TWorker& Worker) {
  TAnswer Header;
  std::string Message;
  bool Whole =
      ReadAll(Worker.Fd, &Header, sizeof Header) && Header.Index == Worker.Index && Header.Length <= MaxMessage;
  if (Whole) {
    Message.resize(Header.Length);
    Whole = ReadAll(Worker.Fd, Message.data(), Message.size());
  }
  if (Whole) {
    Worker.Busy = false;
    Reporter.Finish(Worker.Index, TJobStatus(Header.Status), Message);
    return;
  }
  size_t Index = Worker.Index;
  int Status;
  Bury(Worker, Status);
  if (PendingSignal != 0) {
    // Interrupted along with the batch: its image was abandoned.
    Reporter.Abandon(Index);
    return;
  }
  char Reason[160];
  if (WIFSIGNALED(Status))
    std::snprintf(Reason, sizeof Reason, ": the process stamping it crashed (%s)", strsignal(WTERMSIG(Status)));
  else
    std::snprintf(Reason, sizeof Reason, ": the process stamping it ended unexpectedly (status %d)",
                  WIFEXITED(Status) ? WEXITSTATUS(Status) : -1);
  Reporter.Finish(Index, TJobStatus::Failed, NameOf(Index) + Reason);
}

void TPool::Stop(int Signal) {
  StopSignal = Signal;
  for (TWorker& Worker : Workers) {
    if (Worker.Pid < 0) continue;
    // Busy ones abandon their image (they may have had the signal from the terminal already);
    // idle ones end when their socket closes.
    if (Worker.Busy) {
      kill(Worker.Pid, Signal);
    } else {
      int Status;
      Bury(Worker, Status);
    }
  }
}

TBatchResult TPool::Run() {
  size_t Count = std::min<size_t>(std::max(1u, Settings.Jobs), List.Size());
  Workers.resize(Count);
  int Wake[2];
  if (pipe(Wake) != 0) return Reporter.End(TInterrupt::None);
  WakeRead = Wake[0];
  WakeFd = Wake[1];
  fcntl(WakeRead, F_SETFL, O_NONBLOCK);
  fcntl(WakeFd, F_SETFL, O_NONBLOCK);
  PendingSignal = 0;
  AbandonInWorker = Settings.AbandonWork;

  struct sigaction Action, OldInt, OldTerm, OldPipe;
  std::memset(&Action, 0, sizeof Action);
  Action.sa_handler = OnParentSignal;
  sigemptyset(&Action.sa_mask);
  sigaction(SIGINT, &Action, &OldInt);
  sigaction(SIGTERM, &Action, &OldTerm);
  // A worker that died is noticed on its socket, not by a signal to the parent.
  Action.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &Action, &OldPipe);

  std::vector<pollfd> Polled;
  std::vector<TWorker*> PolledWorkers;
  while (true) {
    if (PendingSignal != 0 && !StopSignal) Stop(PendingSignal);
    HandOut();
    Polled.clear();
    PolledWorkers.clear();
    for (TWorker& Worker : Workers) {
      if (!Worker.Busy) continue;
      Polled.push_back({Worker.Fd, POLLIN, 0});
      PolledWorkers.push_back(&Worker);
    }
    if (Polled.empty() && (StopSignal || Next >= List.Size() || CannotSpawn)) break;
    Polled.push_back({WakeRead, POLLIN, 0});
    int Ready = poll(Polled.data(), Polled.size(), Reporter.ShowsProgress() ? 200 : -1);
    if (Ready < 0 && errno != EINTR) break;
    if (Polled.back().revents) {
      char Drain[64];
      while (read(WakeRead, Drain, sizeof Drain) > 0) {
      }
    }
    for (size_t I = 0; I + 1 < Polled.size(); ++I)
      if (Ready > 0 && Polled[I].revents) Collect(*PolledWorkers[I]);
    Reporter.Tick();
  }
  if (CannotSpawn) {
    for (; Next < List.Size(); ++Next) Reporter.Finish(Next, TJobStatus::Failed, NameOf(Next) + ": not stamped");
  }
  for (TWorker& Worker : Workers) {
    if (Worker.Pid < 0) continue;
    int Status;
    Bury(Worker, Status);
  }
  TInterrupt Interrupted = StopSignal == SIGINT    ? TInterrupt::Interrupt
                           : StopSignal == SIGTERM ? TInterrupt::Terminate
                                                   : TInterrupt::None;
  TBatchResult Result = Reporter.End(Interrupted);

  sigaction(SIGINT, &OldInt, nullptr);
  sigaction(SIGTERM, &OldTerm, nullptr);
  sigaction(SIGPIPE, &OldPipe, nullptr);
  close(WakeRead);
  close(WakeFd);
  WakeFd = WakeRead = -1;
  return Result;
}

}  // namespace

TBatchResult RunBatch(const TInputList& List, TJobFunction Job, void* Context, const TEngineSettings& Settings) {
  TPool Pool(List, Job, Context, Settings);
  return Pool.Run();
}

bool StopRequested() { return PendingSignal != 0; }

}  // namespace batch
