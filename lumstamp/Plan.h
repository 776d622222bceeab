// From the command line to the list of jobs: where each input's result goes and in which
// format, and the inputs that fail before any work (two writing one output, an output that is
// an input).
#pragma once

#include <string>
#include <vector>

#include "lumstamp/Options.h"
#include "lumstamp/Stamp.h"

namespace lumstamp {

struct TPlannedJob {
  TStampJob Job;
  std::string Failure;  // not empty: this input fails with this message, without any work
};

// False on a usage error (Error says which): several inputs and an output that is not an
// existing directory, an output file without a known extension, --format against the output
// file's extension.
bool PlanJobs(const TStampOptions& Options, std::vector<TPlannedJob>& Jobs, std::string& Error);

// The file-name part of a path.
std::string BaseName(const std::string& Path);

}  // namespace lumstamp
