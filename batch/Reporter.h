// What a batch shows while it runs: each input's lines in list order, the progress line on a
// terminal, the summary line at the end; and the counts.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "batch/Engine.h"

namespace batch {

class TReporter {
 public:
  TReporter(const TEngineSettings& Options, size_t Count);

  // Whether the input at Index may be started now: lines are shown in list order, so only a window
  // of inputs beyond the oldest unfinished one may be under way.
  bool MayStart(size_t Index) const { return Index < NextToShow + Window; }

  // Records the outcome of the input at Index and shows what is now due.
  void Finish(size_t Index, TJobStatus Status, std::string_view Message);
  // Records that the input at Index was interrupted: neither counted nor shown.
  void Abandon(size_t Index);
  // Redraws the progress line when it is due.
  void Tick();
  // Shows what is left, clears the progress line, prints the summary.
  TBatchResult End(TInterrupt Interrupted);

  bool ShowsProgress() const { return Progress; }

 private:
  enum class TSlotState : uint8_t { Waiting, Finished, Abandoned };
  struct TSlot {
    TSlotState State = TSlotState::Waiting;
    std::string Message;
  };

  void ShowDue();
  void Write(std::string_view Text);
  void DrawProgress();
  void ClearProgress();

  const TEngineSettings& Settings;
  size_t Total;
  size_t Window;
  size_t NextToShow = 0;
  std::vector<TSlot> Slots;  // ring of Window slots, by index modulo Window
  TBatchResult Counts;
  uint64_t Completed = 0;
  bool Progress = false;
  size_t ProgressWidth = 0;  // of the line on screen, to blank what a shorter one leaves
  std::chrono::steady_clock::time_point Start;
  std::chrono::steady_clock::time_point LastDraw;
};

// "12.3 s", "4 min 05 s", "2 h 03 min": a duration as the progress and summary lines show it.
std::string FormatDuration(double Seconds);


}  // namespace batch
