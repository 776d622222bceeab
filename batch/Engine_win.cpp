// The batch engine on Windows: the inputs one after another in this process. Ctrl+C, Ctrl+Break
// and closing the console abandon the image under way (its temporary file removed); finished
// outputs stay.
#include <windows.h>

#include <string>

#include "batch/Engine.h"
#include "batch/Reporter.h"

namespace batch {

namespace {

volatile LONG PendingStop = 0;  // a TInterrupt value
void (*AbandonWork)() = nullptr;

// Runs on a thread of its own while the main thread may be writing an image: that image is
// abandoned (its temporary file removed) and the process ends at once with 130 or 143.
BOOL WINAPI OnConsoleControl(DWORD Event) {
  bool Interrupt = Event == CTRL_C_EVENT || Event == CTRL_BREAK_EVENT;
  InterlockedCompareExchange(&PendingStop, LONG(Interrupt ? TInterrupt::Interrupt : TInterrupt::Terminate), 0);
  if (AbandonWork) AbandonWork();
  TerminateProcess(GetCurrentProcess(), Interrupt ? 130 : 143);
  return TRUE;
}

std::string Utf8Of(TPathView Name) {
  int Length = WideCharToMultiByte(CP_UTF8, 0, Name.data(), int(Name.size()), nullptr, 0, nullptr, nullptr);
  std::string Text(size_t(Length > 0 ? Length : 0), '\0');
  if (Length > 0) WideCharToMultiByte(CP_UTF8, 0, Name.data(), int(Name.size()), Text.data(), Length, nullptr, nullptr);
  return Text;
}

}  // namespace

TBatchResult RunBatch(const TInputList& List, TJobFunction Job, void* Context, const TEngineSettings& Settings) {
  PendingStop = 0;
  AbandonWork = Settings.AbandonWork;
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  TReporter Reporter(Settings, List.Size());
  std::string Message;
  for (size_t Index = 0; Index < List.Size() && PendingStop == 0; ++Index) {
    if (List.Problem(Index) != TInputProblem::None) {
      Reporter.Finish(Index, TJobStatus::Failed,
                      Settings.LinePrefix + Utf8Of(List.Input(Index)) + ": " + InputProblemText(List.Problem(Index)));
      continue;
    }
    TJobItem Item;
    Item.Input = List.Input(Index);
    Item.SubDir = List.SubDir(Index);
    Item.Index = Index;
    Message.clear();
    TJobStatus Status = Job(Context, Item, Message);
    Reporter.Finish(Index, Status, Message);
    Reporter.Tick();
  }
  TBatchResult Result = Reporter.End(TInterrupt(PendingStop));
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  return Result;
}

bool StopRequested() { return PendingStop != 0; }

}  // namespace batch
