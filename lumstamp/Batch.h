// Stamping a planned batch through the batch engine: one job per input, in worker processes
// natively, with progress, the summary line and the exit status.
#pragma once

#include "batch/Engine.h"
#include "lumstamp/Options.h"
#include "lumstamp/Plan.h"

namespace lumstamp {

// Stamps every input of the plan (GDI+ running), first removing the temporary files that killed
// runs left where it writes; the counts, and whether an interrupt stopped it.
batch::TBatchResult StampBatch(const TStampOptions& Options, const TBatchPlan& Plan);

}  // namespace lumstamp
