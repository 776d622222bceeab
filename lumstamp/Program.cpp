// The program's course: usage errors before any work, then one line on stderr per failing input.
#include "lumstamp/Program.h"

#include "imagefile/DisplayName.h"
#include "imagefile/codec/Codec.h"
#include "lumstamp/Batch.h"
#include "lumstamp/BuildInfo.h"
#include "lumstamp/Console.h"
#include "lumstamp/Fonts.h"
#include "lumstamp/GdiplusSession.h"
#include "lumstamp/Logo.h"
#include "lumstamp/Options.h"
#include "lumstamp/Plan.h"
#include "lumstamp/Stamp.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#endif

namespace lumstamp {

namespace {

// An interrupted run leaves no temporary file behind; finished outputs stay.
#ifdef _WIN32
// Ends the process as the batch engine's handler does, the way Windows' own handler ends a console
// program (Wine's own would end it with 0).
BOOL WINAPI RemoveTempOnInterrupt(DWORD) {
  imagefile::RemoveActiveTemp();
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

void InstallInterruptCleanup() { SetConsoleCtrlHandler(&RemoveTempOnInterrupt, TRUE); }
#else
void RemoveTempOnSignal(int Signal) {
  imagefile::RemoveActiveTemp();
  signal(Signal, SIG_DFL);
  raise(Signal);
}

void InstallInterruptCleanup() {
  for (int Signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction Action = {};
    Action.sa_handler = &RemoveTempOnSignal;
    sigemptyset(&Action.sa_mask);
    sigaction(Signal, &Action, nullptr);
  }
}

// Ends the process by Signal itself, its handler set back to the default: a shell loop, make or
// xargs then stops as it does for any program the signal ended (a shell shows 128 + the signal).
[[noreturn]] void DieOfSignal(int Signal) {
  std::fflush(nullptr);
  struct sigaction Action = {};
  Action.sa_handler = SIG_DFL;
  sigemptyset(&Action.sa_mask);
  sigaction(Signal, &Action, nullptr);
  sigset_t Unblock;
  sigemptyset(&Unblock);
  sigaddset(&Unblock, Signal);
  sigprocmask(SIG_UNBLOCK, &Unblock, nullptr);
  raise(Signal);
  _exit(128 + Signal);  // not reached: the signal's default action ends the process
}
#endif

// Standard output, flushed: a write that failed (a full disk, a closed pipe's reader gone) is an
// error of the run, told on standard error, not a silent success. errno was cleared before the
// output, so it holds the failed write's reason.
int WriteError() {
  const int Error = errno;
  PrintLine(stderr, Said(std::string("write error") + (Error ? std::string(": ") + std::strerror(Error) : "")));
  return ExitSomeFailed;
}

int FinishOutput() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return ExitStamped;
  return WriteError();
}

int UsageError(const std::string& Error) {
  PrintLine(stderr, Said(Error));
  PrintLine(stderr, "Try '" + std::string(ProgramName) + " --help' for more information.");
  return ExitUsage;
}

}  // namespace

int RunProgram(const std::vector<std::string>& Args) {
  TStampOptions Options;
  std::string Error;
  const TParseResult Parsed = ParseCommandLine(Args, Options, Error);
  errno = 0;
  switch (Parsed) {
    case TParseResult::Help:
      std::fputs(UsageText(), stdout);
      return FinishOutput();
    case TParseResult::Version: {
      TGdiplusSession Gdiplus;
      const bool Written = PrintLine(stdout, std::string(ProgramName) + " (Lumeno) " LUMENO_VERSION) &&
                           PrintLine(stdout, "GDI+: " + DescribeGdiplus()) &&
                           PrintLine(stdout, "Codecs: " + imagefile::DescribeCodecLibraries());
      return Written ? FinishOutput() : WriteError();
    }
    case TParseResult::UsageError: return UsageError(Error);
    case TParseResult::Run: break;
  }

  TBatchPlan Plan;
  if (!PlanJobs(Options, Plan, Error)) return UsageError(Error);

  // The aliases go into fontconfig before GDI+ reads its configuration. Natively the worker
  // processes are forked after this: GDI+ has started but drawn no text yet (libgdiplus starts a
  // font thread on first use), so this process is still one thread when it forks.
#ifndef _WIN32
  // Without them "Arial Black" is unknown: say why before the font check refuses it.
  if (!LoadFontAliases()) PrintLine(stderr, Said("cannot read the font aliases " + imagefile::DisplayName(FontAliasesFile())));
#endif
  TGdiplusSession Gdiplus;
  if (!Gdiplus.Started()) {
    PrintLine(stderr, Said("GDI+ could not be started"));
    return ExitSomeFailed;
  }
  if (!FontFamilyInstalled(Options.Font))
    return UsageError("--font \"" + Options.Font + "\": no installed font family has that name");
  // The logo is decoded once for the whole batch, before any photo is touched (natively before
  // the workers are forked, which share it).
  if (Options.HaveImage && !LoadLogo(Options.Image, Options.MaxPixels, Options.Logo, Error)) return UsageError(Error);

  // The batch engine handles SIGINT and SIGTERM (Ctrl+C, Ctrl+Break) while it runs; this covers
  // the others (a hang-up) in this process and the workers.
  InstallInterruptCleanup();
  const batch::TBatchResult Result = StampBatch(Options, Plan);
#ifndef _WIN32
  // Stopped by SIGINT or SIGTERM: cleaned up and summed up, the process ends by that signal.
  if (Result.Interrupted != batch::TInterrupt::None)
    DieOfSignal(Result.Interrupted == batch::TInterrupt::Interrupt ? SIGINT : SIGTERM);
#endif
  return Result.ExitCode();
}

}  // namespace lumstamp
