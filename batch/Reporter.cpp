// Showing a batch's lines in order, its progress and its summary.
#include "batch/Reporter.h"

#include <algorithm>
#include <cstdio>

#include "platform/Console.h"

namespace batch {

namespace {

// Redraws at most this often: a terminal written to for every image slows everything down.
constexpr std::chrono::milliseconds RedrawInterval(200);

double SecondsSince(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

}  // namespace

// Below a minute one decimal is shown. Otherwise the time is rounded to whole seconds: 245.4 gives
// "4 min 05 s", and 7390 gives "2 h 03 min" (7390 / 60 = 123, and 123 % 60 = 3).
std::string FormatDuration(double Seconds) {
  char Text[48];
  if (Seconds < 0) Seconds = 0;
  if (Seconds < 60) {
    std::snprintf(Text, sizeof Text, "%.1f s", Seconds);
  } else {
    unsigned long long Whole = (unsigned long long)(Seconds + 0.5);
    if (Whole < 3600)
      std::snprintf(Text, sizeof Text, "%llu min %02llu s", Whole / 60, Whole % 60);
    else
      std::snprintf(Text, sizeof Text, "%llu h %02llu min", Whole / 3600, Whole / 60 % 60);
  }
  return Text;
}

int TBatchResult::ExitCode() const {
  // An interrupt or termination decides the code before any failure is considered.
  if (Interrupted == TInterrupt::Interrupt) return 130;
  if (Interrupted == TInterrupt::Terminate) return 143;
  return Failed ? 1 : 0;
}

// The ring holds 16 slots per job, and never fewer than 64. With 8 jobs it holds 128.
TReporter::TReporter(const TEngineSettings& Options, size_t Count)
    : Settings(Options),
      Total(Count),
      Window(std::max<size_t>(64, size_t(Options.Jobs) * 16)),
      Slots(Window),
      Progress(!Options.Quiet && platform::IsTerminal(Options.ErrorFd)),
      Start(std::chrono::steady_clock::now()),
      LastDraw(Start) {
  // Something to see at once, before the first image is done.
  if (Progress) DrawProgress();
}

void TReporter::Finish(size_t Index, TJobStatus Status, std::string_view Message) {
  // MayStart keeps every index in flight below NextToShow + Window, so no two unshown inputs share
  // a slot.
  TSlot& Slot = Slots[Index % Window];
  Slot.State = TSlotState::Finished;
  Slot.Message.clear();
  ++Completed;
  if (Status == TJobStatus::Done) {
    ++Counts.Done;
  } else if (Status == TJobStatus::OutputExists && Settings.SkipExisting) {
    ++Counts.Skipped;
    Message = {};  // a skip is what was asked for: nothing to say
  } else {
    ++Counts.Failed;
  }
  Slot.Message.assign(Message);
  // The newline keeps messages on separate lines once ShowDue joins them.
  if (!Slot.Message.empty() && Slot.Message.back() != '\n') Slot.Message.push_back('\n');
  ShowDue();
}

void TReporter::Abandon(size_t Index) {
  // The slot's message is already empty, because ShowDue clears it. An abandoned input therefore
  // shows nothing and is not counted.
  Slots[Index % Window].State = TSlotState::Abandoned;
  ShowDue();
}

// Walks forward from NextToShow until it meets a slot still Waiting, so lines appear in list
// order. Each passed slot goes back to Waiting for the index Window places later. The progress
// line is blanked before the lines and drawn again after them.
void TReporter::ShowDue() {
  std::string Lines;
  while (NextToShow < Total) {
    TSlot& Slot = Slots[NextToShow % Window];
    if (Slot.State == TSlotState::Waiting) break;
    Lines += Slot.Message;
    Slot.State = TSlotState::Waiting;
    Slot.Message.clear();
    ++NextToShow;
  }
  if (Lines.empty()) return;
  if (Progress) ClearProgress();
  Write(Lines);
  if (Progress) DrawProgress();
}

void TReporter::Tick() {
  if (!Progress) return;
  // Throttles redraws to one per RedrawInterval.
  if (std::chrono::steady_clock::now() - LastDraw < RedrawInterval) return;
  DrawProgress();
}

void TReporter::DrawProgress() {
  LastDraw = std::chrono::steady_clock::now();
  double Elapsed = SecondsSince(Start);
  char Line[160];
  int Length;
  // Until something has finished there is no rate, so no time left is shown.
  if (Completed == 0 || Elapsed <= 0) {
    Length = std::snprintf(Line, sizeof Line, "\r%llu/%llu %.24s, %llu failed", (unsigned long long)Completed,
                           (unsigned long long)Total, Settings.Items, (unsigned long long)Counts.Failed);
  } else {
    // For example, 50 done in 10 s gives 5 per second. With 1000 in all, 950 remain, so 190 s is
    // left, shown as "3 min 10 s".
    double Rate = double(Completed) / Elapsed;
    std::string Left = FormatDuration(double(Total - Completed) / Rate);
    Length = std::snprintf(Line, sizeof Line, "\r%llu/%llu %.24s, %llu failed, %.1f %.24s, %s left",
                           (unsigned long long)Completed, (unsigned long long)Total, Settings.Items,
                           (unsigned long long)Counts.Failed, Rate, Settings.ItemsPerSecond, Left.c_str());
  }
  if (Length < 0) return;
  // snprintf returns the length it wanted, so the length is capped to what the buffer kept.
  std::string Text(Line, std::min(size_t(Length), sizeof Line - 1));
  // The width leaves out the leading '\r'.
  size_t Width = Text.size() - 1;
  // Blank what a longer previous line leaves, without relying on escape sequences.
  if (Width < ProgressWidth) Text.append(ProgressWidth - Width, ' ');
  ProgressWidth = Width;
  Write(Text);
}

void TReporter::ClearProgress() {
  // Nothing is on screen, so nothing needs blanking.
  if (ProgressWidth == 0) return;
  std::string Text = "\r";
  Text.append(ProgressWidth, ' ');
  Text += '\r';
  ProgressWidth = 0;
  Write(Text);
}

TBatchResult TReporter::End(TInterrupt Interrupted) {
  // After an interrupt the inputs never finished leave gaps: show what finished beyond them.
  for (size_t Index = NextToShow; Index < Total && Index < NextToShow + Window; ++Index)
    if (Slots[Index % Window].State == TSlotState::Waiting) Slots[Index % Window].State = TSlotState::Abandoned;
  // The loop above marks every gap inside the window as Abandoned, so this call can pass over
  // them.
  ShowDue();
  if (Progress) ClearProgress();
  Counts.Seconds = SecondsSince(Start);
  Counts.Interrupted = Interrupted;
  if (!Settings.Quiet && Settings.Summary) {
    char Line[240];
    // The precisions cap each setting's text, so the line fits in Line.
    std::snprintf(Line, sizeof Line, "%.32s%s%llu %.24s, %llu failed, %llu skipped, elapsed %s\n",
                  Settings.LinePrefix, Interrupted != TInterrupt::None ? "interrupted: " : "",
                  (unsigned long long)Counts.Done, Settings.Done, (unsigned long long)Counts.Failed,
                  (unsigned long long)Counts.Skipped, FormatDuration(Counts.Seconds).c_str());
    Write(Line);
  }
  return Counts;
}

// Every line goes to the error descriptor given in the settings.
void TReporter::Write(std::string_view Text) { platform::WriteText(Settings.ErrorFd, Text); }

}  // namespace batch
