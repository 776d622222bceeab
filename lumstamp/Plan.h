// From the command line to the batch: the input list (arguments, then --from's list; directories
// expanded, only this shard kept), where each input's result goes and in which format, and the
// inputs that fail before any work (two writing one output, an output that is an input).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "batch/InputList.h"
#include "imagefile/FileSystem.h"
#include "lumstamp/Options.h"

namespace lumstamp {

struct TBatchPlan {
  batch::TInputList List;
  bool IntoDirectory = true;                       // else OUTPUT is the one input's output file
  TOutputFormat FileFormat = TOutputFormat::Keep;  // the output file's format
  bool Batch = false;  // several inputs, a directory or a list: a summary line at the end
  // The inputs that fail without any work, by index in List (ascending), with their messages.
  std::vector<std::pair<size_t, std::string>> Failures;
};

// False on a usage error (Error says which): a list that cannot be read, several inputs (or a
// directory, or a list) and an output that is not an existing directory, an output file without a
// known extension, --format against the output file's extension.
bool PlanJobs(const TStampOptions& Options, TBatchPlan& Plan, std::string& Error);

// Where the input at Index writes, and in which format.
imagefile::TPath OutputOf(const TStampOptions& Options, const TBatchPlan& Plan, size_t Index);
TOutputFormat FormatOf(const TStampOptions& Options, const TBatchPlan& Plan);
// The message the input at Index fails with before any work, or null.
const std::string* KnownFailure(const TBatchPlan& Plan, size_t Index);

// The file-name part of a path.
std::string BaseName(const std::string& Path);

}  // namespace lumstamp
