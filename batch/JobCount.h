// How many images to stamp at once by default: the processors this process may use.
#pragma once

#include <string>

namespace batch {

// The processors this process may run on, its CPU quota (rounded up) included; at least 1.
unsigned DefaultJobCount();

// The processors the process may run on (its affinity).
unsigned AffinityProcessorCount();

// The CPU quota of the process's control group and all above it, in processors rounded up;
// 0 when there is none. cgroup v2 (cpu.max) and v1 (cpu.cfs_quota_us); every path is read under
// Root ("" for the system itself).
unsigned CgroupProcessorLimit(const std::string& Root);

}  // namespace batch
