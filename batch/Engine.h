// Runs one job per input of a list: several at once in worker processes (worker threads on
// Windows), results shown in list order, progress while it runs, one summary line at the end,
// and an orderly stop on an interrupt.
#pragma once

#include <cstdint>
#include <string>

#include "batch/InputList.h"

namespace batch {

enum class TJobStatus : int32_t {
  Done,
  Failed,
  OutputExists,  // a failure, or a skip with SkipExisting
};

struct TJobItem {
  platform::TPathView Input;
  platform::TPathView SubDir;  // the result's directory relative to OUTPUT
  size_t Index = 0;  // in the list
};

// Does the work for one input. Message receives what to show for it: the failure's line, or notes
// on success; empty for nothing. Runs in a worker process on POSIX (it may crash, which fails its
// input only; what the process writes on stderr meanwhile is shown under the input's line) and on
// one of several threads on Windows (so it must be thread-safe there).
using TJobFunction = TJobStatus (*)(void* Context, const TJobItem& Item, std::string& Message);

struct TEngineSettings {
  unsigned Jobs = 1;
  bool SkipExisting = false;
  bool Quiet = false;           // no progress line and no summary
  bool Summary = true;          // the summary line at the end (a batch's, not a single file's)
  int ErrorFd = 2;              // where messages, progress and summary go
  const char* LinePrefix = "";  // put before the lines the engine writes itself ("program: ")
  // What a worker does with an input, for the engine's own lines: "the process stamping it was
  // killed by signal 9 (Killed)".
  const char* Doing = "working on";
  // The caller's words for its items in the progress and summary lines: "12/40 items, 1 failed,
  // 3.5 items/s, 8 s left", "39 done, 1 failed, 0 skipped".
  const char* Items = "items";
  const char* ItemsPerSecond = "items/s";
  const char* Done = "done";
  // Called in a worker when SIGINT or SIGTERM ends it, before it ends: abandons the image being
  // written (removes its temporary file). Must be async-signal-safe.
  void (*AbandonWork)() = nullptr;
  // POSIX: called in the parent when a worker died while on the input at Index (killed, crashed,
  // ended), before the dead process is reaped, so that its id still names it: removes what it
  // left (its temporary file). Context is the job's.
  void (*WorkerDied)(void* Context, size_t Index, int64_t ProcessId) = nullptr;
  // POSIX: starts a worker process, as fork() does (the default when null); tests make it fail.
  int (*Fork)() = nullptr;
};

enum class TInterrupt { None, Interrupt, Terminate };  // SIGINT or Ctrl+C / Ctrl+Break; SIGTERM or a closed console

struct TBatchResult {
  uint64_t Done = 0;
  uint64_t Failed = 0;
  uint64_t Skipped = 0;
  double Seconds = 0;
  TInterrupt Interrupted = TInterrupt::None;

  // 130 or 143 after an interrupt, whatever failed before (what a shell shows for a process that
  // died of SIGINT or SIGTERM: natively the program ends by the signal itself, after the summary);
  // else 1 when anything failed, 0 when not.
  int ExitCode() const;
};

TBatchResult RunBatch(const TInputList& List, TJobFunction Job, void* Context, const TEngineSettings& Settings);

// Whether an interrupt has asked the running batch to stop; a job may look between its steps.
bool StopRequested();

}  // namespace batch
