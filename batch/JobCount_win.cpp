// The default job count on Windows: the processors in the process's affinity mask.
#include <windows.h>

#include "batch/JobCount.h"

namespace batch {

unsigned AffinityProcessorCount() {
  DWORD_PTR Process = 0, System = 0;
  unsigned Count = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &Process, &System))
    for (; Process; Process &= Process - 1) ++Count;
  return Count ? Count : 1;
}

// Control groups are a Linux matter.
unsigned CgroupProcessorLimit(const std::string&) { return 0; }

unsigned DefaultJobCount() { return AffinityProcessorCount(); }

}  // namespace batch
