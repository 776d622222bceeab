// The batch engine on Windows: a pool of worker threads, each taking one input at a time; the
// main thread hands out the inputs and shows the outcomes in list order. Threads rather than
// processes: GDI+ on Windows draws on separate bitmaps from several threads, and a thread costs
// no second start of the program and its GDI+. Ctrl+C, Ctrl+Break and closing the console
// abandon the images under way (their temporary files removed) and end the process with
// STATUS_CONTROL_C_EXIT; finished outputs stay.
#include <windows.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "batch/Engine.h"
#include "batch/Reporter.h"
#include "imagefile/DisplayName.h"

namespace batch {

namespace {

volatile LONG PendingStop = 0;  // a TInterrupt value
void (*AbandonWork)() = nullptr;

// Runs on a thread of its own while workers may be writing images: those images are abandoned
// (their temporary files removed) and the process ends at once the way Windows' own handler ends a
// console program on every event, with STATUS_CONTROL_C_EXIT. Ended here rather than by returning
// FALSE: Wine's own handler ends a program with 0, which says success, and ExitProcess would run the
// DLLs' detach code after stopping the workers inside GDI+.
BOOL WINAPI OnConsoleControl(DWORD Event) {
  bool Interrupt = Event == CTRL_C_EVENT || Event == CTRL_BREAK_EVENT;
  InterlockedCompareExchange(&PendingStop, LONG(Interrupt ? TInterrupt::Interrupt : TInterrupt::Terminate), 0);
  if (AbandonWork) AbandonWork();
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

struct TOutcome {
  size_t Index;
  TJobStatus Status;
  std::string Message;
};

// What the main thread and the workers share, under Lock.
struct TPool {
  TPool(const TInputList& Inputs, TJobFunction Function, void* JobContext)
      : List(Inputs), Job(Function), Context(JobContext) {}

  const TInputList& List;
  TJobFunction Job;
  void* Context;
  SRWLOCK Lock = SRWLOCK_INIT;
  CONDITION_VARIABLE WorkReady = CONDITION_VARIABLE_INIT;  // an input handed out, or the end
  CONDITION_VARIABLE Finished = CONDITION_VARIABLE_INIT;   // an outcome for the main thread
  std::deque<size_t> Waiting;                              // inputs handed out, not yet taken
  std::vector<TOutcome> Outcomes;                          // not yet shown
  bool Closing = false;
};

DWORD WINAPI WorkerThread(void* Parameter) {
  TPool& Pool = *static_cast<TPool*>(Parameter);
  AcquireSRWLockExclusive(&Pool.Lock);
  for (;;) {
    while (Pool.Waiting.empty() && !Pool.Closing) SleepConditionVariableSRW(&Pool.WorkReady, &Pool.Lock, INFINITE, 0);
    if (Pool.Waiting.empty()) break;
    const size_t Index = Pool.Waiting.front();
    Pool.Waiting.pop_front();
    ReleaseSRWLockExclusive(&Pool.Lock);

    TJobItem Item;
    Item.Input = Pool.List.Input(Index);
    Item.SubDir = Pool.List.SubDir(Index);
    Item.Index = Index;
    TOutcome Outcome{Index, TJobStatus::Failed, {}};
    Outcome.Status = Pool.Job(Pool.Context, Item, Outcome.Message);

    AcquireSRWLockExclusive(&Pool.Lock);
    Pool.Outcomes.push_back(std::move(Outcome));
    WakeConditionVariable(&Pool.Finished);
  }
  ReleaseSRWLockExclusive(&Pool.Lock);
  return 0;
}

}  // namespace

TBatchResult RunBatch(const TInputList& List, TJobFunction Job, void* Context, const TEngineSettings& Settings) {
  PendingStop = 0;
  AbandonWork = Settings.AbandonWork;
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  TReporter Reporter(Settings, List.Size());
  TPool Pool(List, Job, Context);

  // No more threads than inputs; at least one.
  const size_t Workers = std::max<size_t>(1, std::min<size_t>(Settings.Jobs ? Settings.Jobs : 1, List.Size()));
  std::vector<HANDLE> Threads;
  for (size_t N = 0; N < Workers; ++N)
    if (HANDLE Thread = CreateThread(nullptr, 0, WorkerThread, &Pool, 0, nullptr)) Threads.push_back(Thread);

  size_t Next = 0, Busy = 0;  // the next input to hand out; inputs handed out and not yet shown
  std::vector<TOutcome> Arrived;
  AcquireSRWLockExclusive(&Pool.Lock);
  for (;;) {
    // Hand out what may start: never more than there are threads, and lines stay in list order.
    while (!Threads.empty() && PendingStop == 0 && Next < List.Size() && Busy < Threads.size() &&
           Reporter.MayStart(Next)) {
      if (List.Problem(Next) != TInputProblem::None) {
        Reporter.Finish(Next, TJobStatus::Failed,
                        Settings.LinePrefix + imagefile::DisplayName(List.Input(Next)) + ": " +
                            InputProblemText(List.Problem(Next)));
      } else {
        Pool.Waiting.push_back(Next);
        ++Busy;
        WakeConditionVariable(&Pool.WorkReady);
      }
      ++Next;
    }
    if (Busy == 0) break;
    // A timed wait, so that the progress line keeps its rate and time left current.
    if (Pool.Outcomes.empty()) SleepConditionVariableSRW(&Pool.Finished, &Pool.Lock, 250, 0);
    Arrived.swap(Pool.Outcomes);
    ReleaseSRWLockExclusive(&Pool.Lock);
    for (TOutcome& Outcome : Arrived) {
      Reporter.Finish(Outcome.Index, Outcome.Status, Outcome.Message);
      --Busy;
    }
    Arrived.clear();
    Reporter.Tick();
    AcquireSRWLockExclusive(&Pool.Lock);
  }
  Pool.Closing = true;
  WakeAllConditionVariable(&Pool.WorkReady);
  ReleaseSRWLockExclusive(&Pool.Lock);
  for (HANDLE Thread : Threads) {
    WaitForSingleObject(Thread, INFINITE);
    CloseHandle(Thread);
  }

  if (Threads.empty() && List.Size() > 0) {
    // No thread could be started: every input fails with the reason, none is left unreported.
    for (size_t Index = Next; Index < List.Size(); ++Index)
      Reporter.Finish(Index, TJobStatus::Failed,
                      Settings.LinePrefix + imagefile::DisplayName(List.Input(Index)) +
                          ": no thread could be started for it");
  }
  TBatchResult Result = Reporter.End(TInterrupt(PendingStop));
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  return Result;
}

bool StopRequested() { return PendingStop != 0; }

}  // namespace batch
