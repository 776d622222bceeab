// One input's job for the batch engine, and the engine's settings from the options.
#include "lumstamp/Batch.h"

#include "batch/Engine.h"
#include "batch/FileScan.h"
#include "batch/JobCount.h"
#include "lumstamp/Console.h"
#include "lumstamp/Stamp.h"

namespace lumstamp {

namespace {

struct TBatchContext {
  const TStampOptions& Options;
  const TBatchPlan& Plan;
};

void AddLine(std::string& Lines, const std::string& Line) {
  if (!Line.empty()) Lines += Said(Line) + "\n";
}

// Runs in a worker process natively, on a worker thread on Windows. An existing output is found
// before any decoding, so that a second run of an interrupted batch costs little for what was done.
batch::TJobStatus StampItem(void* Context, const batch::TJobItem& Item, std::string& Message) {
  const TBatchContext& Batch = *static_cast<const TBatchContext*>(Context);
  const TStampOptions& Options = Batch.Options;
  if (const std::string* Failure = KnownFailure(Batch.Plan, Item.Index)) {
    AddLine(Message, *Failure);
    return batch::TJobStatus::Failed;
  }
  TStampJob Job;
  Job.Input = imagefile::TPath(Item.Input);
  Job.Output = OutputOf(Options, Batch.Plan, Item.Index);
  Job.Format = FormatOf(Options, Batch.Plan);
  Job.Position = Options.Shard.Position(Item.Index);
  imagefile::TFileId Existing;
  if (!Options.Overwrite && imagefile::GetFileId(Job.Output, Existing)) {
    AddLine(Message, DisplayName(Job.Input) + ": " + OutputExistsReason(Job.Output));
    return batch::TJobStatus::OutputExists;
  }
  if (!Item.SubDir.empty() && !batch::MakeSubDirectories(PathFromUtf8(Options.Output), Item.SubDir)) {
    AddLine(Message, DisplayName(Job.Input) + ": " + imagefile::ProblemText(imagefile::TProblem::CannotWrite) + " " +
                         DisplayName(Job.Output));
    return batch::TJobStatus::Failed;
  }
  const TStampResult Result = StampFile(Job, Options);
  AddLine(Message, Result.Note);
  if (Result.Outcome == TStampOutcome::Stamped) return batch::TJobStatus::Done;
  AddLine(Message, Result.Message);
  return batch::TJobStatus::Failed;
}

#ifndef _WIN32
// A worker died while writing the input's output (a crash, the OOM killer, kill -9): its
// temporary file is removed here, by its name, which holds the dead process's id.
void RemoveTempOfDeadWorker(void* Context, size_t Index, int64_t ProcessId) {
  const TBatchContext& Batch = *static_cast<const TBatchContext*>(Context);
  imagefile::RemoveTempOf(OutputOf(Batch.Options, Batch.Plan, Index), uint64_t(ProcessId));
}
#endif

// A run killed outright left its temporary files where it wrote: each directory this run writes
// into is swept once, before any work (the inputs of one directory come one after another).
void RemoveTempsOfDeadRuns(const TStampOptions& Options, const TBatchPlan& Plan) {
  for (size_t Index = 0; Index < Plan.List.Size(); ++Index)
    if (Index == 0 || Plan.List.SubDir(Index) != Plan.List.SubDir(Index - 1))
      imagefile::RemoveDeadTempsBeside(OutputOf(Options, Plan, Index));
}

}  // namespace

batch::TBatchResult StampBatch(const TStampOptions& Options, const TBatchPlan& Plan) {
  if (DrawsNothing(Options))
    PrintLine(stderr, Said("--scale 0 draws no watermark: each output is its input re-encoded"));
  TBatchContext Context{Options, Plan};
  batch::TEngineSettings Settings;
  Settings.Jobs = Options.Jobs ? Options.Jobs : batch::DefaultJobCount();
  Settings.SkipExisting = Options.SkipExisting;
  Settings.Quiet = Options.Quiet;
  Settings.Summary = Plan.Batch;
  const std::string LinePrefix = Said("");
  Settings.LinePrefix = LinePrefix.c_str();
  Settings.Doing = "stamping";
  Settings.Items = "files";
  Settings.ItemsPerSecond = "images/s";
  Settings.Done = "stamped";
  Settings.AbandonWork = imagefile::RemoveActiveTemp;
#ifndef _WIN32
  Settings.WorkerDied = RemoveTempOfDeadWorker;
#endif
  RemoveTempsOfDeadRuns(Options, Plan);
  return batch::RunBatch(Plan.List, StampItem, &Context, Settings);
}

}  // namespace lumstamp
