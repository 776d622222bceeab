// The batch engine on POSIX: a pool of worker processes forked up front, each handed one input at
// a time over a socket and answering with the outcome; what a worker writes on stderr comes to the
// parent through a pipe and is shown under its input's line. A worker that dies (a crash, the OOM
// killer, kill -9) fails its input only, with the reason; the caller removes what it left and a new
// worker takes its place. SIGINT and SIGTERM stop the batch: busy workers abandon their image
// (their temporary file removed), finished outputs stay.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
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
#include <string>
#include <string_view>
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
// What a worker wrote on stderr for one input is kept up to this many bytes and shown up to this
// many lines, each indented under the input's line.
constexpr size_t MaxSaid = 4096;
constexpr int MaxSaidLines = 12;
constexpr const char* SaidIndent = "    ";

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
  int Fd = -1;         // the socket: indexes out, answers in
  int ErrorRead = -1;  // the pipe on its stderr
  bool Busy = false;
  bool Retired = false;  // no process could be started in its place: the batch goes on without it
  size_t Index = 0;
  std::string Said;  // what it wrote on stderr for the input under way, up to MaxSaid bytes
  bool SaidMore = false;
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
    // What the job wrote on stderr is in the pipe before the answer is on the socket.
    std::fflush(stderr);
    if (!WriteAll(Fd, Answer.data(), Answer.size())) break;
  }
  _exit(0);
}

// Text a worker wrote, as lines indented under its input's line: blank lines left out, control
// characters shown as '?', at most MaxSaidLines lines.
std::string IndentSaid(std::string_view Said, bool More) {
  std::string Lines;
  int Count = 0;
  while (!Said.empty()) {
    size_t End = Said.find('\n');
    std::string_view Line = Said.substr(0, End);
    Said.remove_prefix(End == std::string_view::npos ? Said.size() : End + 1);
    while (!Line.empty() && (Line.back() == ' ' || Line.back() == '\t' || Line.back() == '\r')) Line.remove_suffix(1);
    if (Line.empty()) continue;
    if (Count == MaxSaidLines) {
      More = true;
      break;
    }
    Lines += SaidIndent;
    for (char C : Line) Lines += (uint8_t(C) < 0x20 && C != '\t') || C == 0x7F ? '?' : C;
    Lines += '\n';
    ++Count;
  }
  if (More) Lines += std::string(SaidIndent) + "(more left out)\n";
  return Lines;
}

class TPool {
 public:
  TPool(const TInputList& Inputs, TJobFunction JobFunction, void* JobContext, const TEngineSettings& Options)
      : List(Inputs), Job(JobFunction), Context(JobContext), Settings(Options), Reporter(Options, Inputs.Size()) {}

  TBatchResult Run();

 private:
  // 0, or the errno of what failed.
  int Spawn(TWorker& Worker);
  void HandOut();
  void Collect(TWorker& Worker);
  // Reads what the worker wrote on stderr, without waiting; to the end once it is dead.
  void Drain(TWorker& Worker);
  void Stop(int Signal);
  // Ends a worker's process: closes its socket, waits for its end and reaps it. For a worker that
  // died on an input, the caller's WorkerDied comes between its end and the reaping.
  int Bury(TWorker& Worker, bool DiedOnInput);
  // The input's name after the line prefix, to start a line of the engine's own.
  std::string NameOf(size_t Index) const;
  // Message with what the worker wrote on stderr for the input added below it.
  std::string WithSaid(size_t Index, std::string Message, TWorker& Worker) const;

  const TInputList& List;
  TJobFunction Job;
  void* Context;
  const TEngineSettings& Settings;
  TReporter Reporter;
  std::vector<TWorker> Workers;
  int WakeRead = -1;
  size_t Next = 0;
  int StopSignal = 0;
  std::string NoWorkerReason;  // why a worker could not be started, the last time one could not
};

std::string TPool::NameOf(size_t Index) const {
  return Settings.LinePrefix + imagefile::DisplayName(List.Input(Index));
}

std::string TPool::WithSaid(size_t Index, std::string Message, TWorker& Worker) const {
  if (Worker.Said.empty() && !Worker.SaidMore) return Message;
  std::string Said = std::move(Worker.Said);
  if (Worker.SaidMore) {
    // A line cut short at the limit is left out whole.
    const size_t LastEnd = Said.rfind('\n');
    Said.resize(LastEnd == std::string::npos ? 0 : LastEnd + 1);
  }
  std::string Lines = IndentSaid(Said, Worker.SaidMore);
  Worker.Said.clear();
  Worker.SaidMore = false;
  if (Lines.empty()) return Message;
  if (Message.empty()) Message = NameOf(Index) + ": messages while " + Settings.Doing + " it:";
  if (Message.back() != '\n') Message += '\n';
  return Message + Lines;
}

int TPool::Spawn(TWorker& Worker) {
  int Pair[2], ErrorPipe[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, Pair) != 0) return errno;
  if (pipe(ErrorPipe) != 0) {
    const int Error = errno;
    close(Pair[0]);
    close(Pair[1]);
    return Error;
  }
  // Signals wait until the new worker has its own handlers.
  sigset_t Block, Previous;
  sigemptyset(&Block);
  sigaddset(&Block, SIGINT);
  sigaddset(&Block, SIGTERM);
  sigprocmask(SIG_BLOCK, &Block, &Previous);
  std::fflush(nullptr);
  pid_t Parent = getpid();
  pid_t Pid = Settings.Fork ? pid_t(Settings.Fork()) : fork();
  const int ForkError = errno;
  if (Pid == 0) {
    close(Pair[0]);
    close(ErrorPipe[0]);
    for (const TWorker& Other : Workers) {
      if (Other.Fd >= 0) close(Other.Fd);
      if (Other.ErrorRead >= 0) close(Other.ErrorRead);
    }
    close(WakeRead);
    close(WakeFd);
    // Whatever the job or a library writes on stderr (glibc's "double free or corruption", GLib's
    // criticals) goes to the parent, which shows it under the input's line.
    dup2(ErrorPipe[1], 2);
    if (ErrorPipe[1] != 2) close(ErrorPipe[1]);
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
  close(ErrorPipe[1]);
  if (Pid < 0) {
    close(Pair[0]);
    close(ErrorPipe[0]);
    return ForkError ? ForkError : EAGAIN;
  }
  fcntl(ErrorPipe[0], F_SETFL, O_NONBLOCK);
  Worker.Pid = Pid;
  Worker.Fd = Pair[0];
  Worker.ErrorRead = ErrorPipe[0];
  Worker.Busy = false;
  return 0;
}

void TPool::Drain(TWorker& Worker) {
  char Buffer[4096];
  while (Worker.ErrorRead >= 0) {
    ssize_t Got = read(Worker.ErrorRead, Buffer, sizeof Buffer);
    if (Got < 0 && errno == EINTR) continue;
    if (Got < 0) return;  // nothing more for now
    if (Got == 0) {
      close(Worker.ErrorRead);
      Worker.ErrorRead = -1;
      return;
    }
    size_t Room = MaxSaid - std::min(MaxSaid, Worker.Said.size());
    Worker.Said.append(Buffer, std::min(Room, size_t(Got)));
    if (size_t(Got) > Room) Worker.SaidMore = true;
  }
}

int TPool::Bury(TWorker& Worker, bool DiedOnInput) {
  // A live worker ends once it finds its socket closed.
  close(Worker.Fd);
  Worker.Fd = -1;
  siginfo_t Info;
  while (waitid(P_PID, id_t(Worker.Pid), &Info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  if (DiedOnInput && Settings.WorkerDied) Settings.WorkerDied(Context, Worker.Index, int64_t(Worker.Pid));
  // Dead, it has written all it will: the pipe is read to its end.
  Drain(Worker);
  int Status = 0;
  while (waitpid(Worker.Pid, &Status, 0) < 0 && errno == EINTR) {
  }
  if (Worker.ErrorRead >= 0) close(Worker.ErrorRead);
  Worker.ErrorRead = -1;
  Worker.Pid = -1;
  Worker.Busy = false;
  return Status;
}

void TPool::HandOut() {
  for (TWorker& Worker : Workers) {
    while (!Worker.Busy && !Worker.Retired && !StopSignal && Next < List.Size() && Reporter.MayStart(Next)) {
      if (List.Problem(Next) != TInputProblem::None) {
        Reporter.Finish(Next, TJobStatus::Failed, NameOf(Next) + ": " + InputProblemText(List.Problem(Next)));
        ++Next;
        continue;
      }
      bool Fresh = false;
      if (Worker.Pid < 0) {
        if (int Error = Spawn(Worker)) {
          // The others carry on; when none is left the rest fail with this reason.
          NoWorkerReason = std::strerror(Error);
          Worker.Retired = true;
          break;
        }
        Fresh = true;
      }
      // Anything it wrote while idle belongs to no input; what it writes from now on, to this one.
      Drain(Worker);
      Worker.Said.clear();
      Worker.SaidMore = false;
      uint64_t Index = Next;
      if (!WriteAll(Worker.Fd, &Index, sizeof Index)) {
        // It died while idle: replaced, unless it was new (then new ones end at once, too).
        Bury(Worker, false);
        if (Fresh) {
          NoWorkerReason = "a new one ended at once";
          Worker.Retired = true;
        }
        continue;
      }
      Worker.Busy = true;
      Worker.Index = Next++;
    }
  }
}

void TPool::Collect(TWorker& Worker) {
  // What the job wrote on stderr came before its answer.
  Drain(Worker);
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
    Reporter.Finish(Worker.Index, TJobStatus(Header.Status), WithSaid(Worker.Index, std::move(Message), Worker));
    return;
  }
  size_t Index = Worker.Index;
  int Status = Bury(Worker, true);
  if (PendingSignal != 0) {
    // Interrupted along with the batch: its image was abandoned.
    Worker.Said.clear();
    Worker.SaidMore = false;
    Reporter.Abandon(Index);
    return;
  }
  char Reason[200];
  if (WIFSIGNALED(Status))
    std::snprintf(Reason, sizeof Reason, ": the process %.40s it was killed by signal %d (%.60s)", Settings.Doing,
                  WTERMSIG(Status), strsignal(WTERMSIG(Status)));
  else
    std::snprintf(Reason, sizeof Reason, ": the process %.40s it ended unexpectedly (exit status %d)", Settings.Doing,
                  WIFEXITED(Status) ? WEXITSTATUS(Status) : -1);
  Reporter.Finish(Index, TJobStatus::Failed, WithSaid(Index, NameOf(Index) + Reason, Worker));
}

void TPool::Stop(int Signal) {
  StopSignal = Signal;
  for (TWorker& Worker : Workers) {
    if (Worker.Pid < 0) continue;
    // Busy ones abandon their image (they may have had the signal from the terminal already);
    // idle ones end when their socket closes.
    if (Worker.Busy)
      kill(Worker.Pid, Signal);
    else
      Bury(Worker, false);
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

  // What poll watches: a busy worker's socket, a worker's stderr pipe, the wake-up pipe.
  struct TWatched {
    TWorker* Worker;
    bool Socket;
  };
  std::vector<pollfd> Polled;
  std::vector<TWatched> Watched;
  while (true) {
    if (PendingSignal != 0 && !StopSignal) Stop(PendingSignal);
    HandOut();
    Polled.clear();
    Watched.clear();
    bool AnyBusy = false;
    for (TWorker& Worker : Workers) {
      if (Worker.Busy) {
        Polled.push_back({Worker.Fd, POLLIN, 0});
        Watched.push_back({&Worker, true});
        AnyBusy = true;
      }
      if (Worker.ErrorRead >= 0) {
        Polled.push_back({Worker.ErrorRead, POLLIN, 0});
        Watched.push_back({&Worker, false});
      }
    }
    // Never a wait without a worker that can end it: with none busy, every input is done, the
    // batch stopped, or no worker is left for the rest.
    if (!AnyBusy) break;
    Polled.push_back({WakeRead, POLLIN, 0});
    int Ready = poll(Polled.data(), Polled.size(), Reporter.ShowsProgress() ? 200 : -1);
    if (Ready < 0 && errno != EINTR) {
      // Out of kernel memory for the moment: the workers are still there, so ask again shortly.
      const timespec Pause{0, 50'000'000};
      nanosleep(&Pause, nullptr);
    }
    if (Polled.back().revents) {
      char Drained[64];
      while (read(WakeRead, Drained, sizeof Drained) > 0) {
      }
    }
    for (size_t I = 0; I + 1 < Polled.size(); ++I) {
      if (Ready <= 0 || !Polled[I].revents) continue;
      TWorker& Worker = *Watched[I].Worker;
      // An earlier entry may have buried this worker meanwhile.
      if (Watched[I].Socket && Worker.Busy && Worker.Fd == Polled[I].fd)
        Collect(Worker);
      else if (!Watched[I].Socket && Worker.ErrorRead == Polled[I].fd)
        Drain(Worker);
    }
    Reporter.Tick();
  }
  if (!StopSignal) {
    // No worker is left: the rest fail with the reason, each on its own line.
    for (; Next < List.Size(); ++Next) {
      TInputProblem Problem = List.Problem(Next);
      Reporter.Finish(Next, TJobStatus::Failed,
                      NameOf(Next) + ": " +
                          (Problem != TInputProblem::None
                               ? std::string(InputProblemText(Problem))
                               : "no process could be started for it (" + NoWorkerReason + ")"));
    }
  }
  for (TWorker& Worker : Workers)
    if (Worker.Pid >= 0) Bury(Worker, false);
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
