// The default job count's CPU quota, read from control-group trees laid out as the kernel shows them.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "batch/JobCount.h"

namespace {

// Fields follow /proc/self/mountinfo: mount id, parent id, major:minor, root inside the
// filesystem, mount point, options, the "-" separator, filesystem type, source and super options.
// Here cgroup2 is mounted with its root at /sys/fs/cgroup.
const char* const V2Mount = "30 22 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n";
// A cgroup v1 layout: a tmpfs at /sys/fs/cgroup with one mount per controller hierarchy. The cpu
// controller shares the cpu,cpuacct directory, and memory is there to be passed over.
const char* const V1Mounts =
    "31 22 0:28 / /sys/fs/cgroup ro - tmpfs tmpfs ro,mode=755\n"
    "34 31 0:31 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
    "35 31 0:32 / /sys/fs/cgroup/cpu,cpuacct rw - cgroup cgroup rw,cpu,cpuacct\n";
// A container's view: the hierarchy's own directory is mounted, not its root.
const char* const V1ContainerMount = "35 31 0:32 /docker/c1 /sys/fs/cgroup/cpu rw shared:9 - cgroup cgroup rw,cpu\n";

// Files are paths under the fake root, paired with their contents. An Expected of 0 means no limit
// was found.
struct TCase {
  const char* What;
  const char* Groups;  // /proc/self/cgroup
  const char* Mounts;  // /proc/self/mountinfo
  std::vector<std::pair<std::string, std::string>> Files;
  unsigned Expected;
};

TEST(BatchJobCount, QuotaOfTheGroupAndItsParents) {
  // A quota is quota divided by period, rounded up, and the smallest over the group and its
  // parents wins. For example, 150000/100000 gives 2, and a parent's 1 beats a child's 4. v1 reads
  // cfs_quota_us and cfs_period_us, so 250000/100000 gives 3. "max" or -1 gives 0. In the
  // container view the mount root equals the group path, so the files sit at the mount point
  // itself.
  const TCase Cases[] = {
      {"v2, no quota",
       "0::/user.slice/session\n",
       V2Mount,
       {{"/sys/fs/cgroup/user.slice/session/cpu.max", "max 100000\n"}},
       0},
      {"v2, 1.5 processors round up", "0::/app\n", V2Mount, {{"/sys/fs/cgroup/app/cpu.max", "150000 100000\n"}}, 2},
      {"v2, a parent's smaller quota",
       "0::/a/b\n",
       V2Mount,
       {{"/sys/fs/cgroup/a/cpu.max", "100000 100000\n"}, {"/sys/fs/cgroup/a/b/cpu.max", "400000 100000\n"}},
       1},
      {"v2, in a namespace at the root", "0::/\n", V2Mount, {{"/sys/fs/cgroup/cpu.max", "300000 100000\n"}}, 3},
      {"v1, quota",
       "5:memory:/x\n4:cpu,cpuacct:/docker/c1\n",
       V1Mounts,
       {{"/sys/fs/cgroup/cpu,cpuacct/docker/c1/cpu.cfs_quota_us", "250000\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/docker/c1/cpu.cfs_period_us", "100000\n"}},
       3},
      {"v1, no quota",
       "4:cpu,cpuacct:/\n",
       V1Mounts,
       {{"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
       0},
      {"v1, container view",
       "4:cpu:/docker/c1\n",
       V1ContainerMount,
       {{"/sys/fs/cgroup/cpu/cpu.cfs_quota_us", "50000\n"}, {"/sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}},
       1},
      {"no cgroup files", nullptr, nullptr, {}, 0},
  };
  // Each case gets a new root, so no file from one case is seen by the next. CgroupProcessorLimit
  // is handed that root in place of "/".
  for (const TCase& Case : Cases) {
    char Pattern[] = "/tmp/batch_cgroup_XXXXXX";
    std::string Root = mkdtemp(Pattern);
    // Creates the parent directories, then writes Text without its terminating NUL.
    auto Put = [&](const std::string& Path, const char* Text) {
      std::string Full = Root + Path;
      std::system(("mkdir -p '" + Full.substr(0, Full.rfind('/')) + "'").c_str());
      FILE* File = std::fopen(Full.c_str(), "wb");
      std::fputs(Text, File);
      std::fclose(File);
    };
    if (Case.Groups) Put("/proc/self/cgroup", Case.Groups);
    if (Case.Mounts) Put("/proc/self/mountinfo", Case.Mounts);
    for (const auto& [Path, Text] : Case.Files) Put(Path, Text.c_str());
    EXPECT_EQ(batch::CgroupProcessorLimit(Root), Case.Expected) << Case.What;
    std::system(("rm -rf '" + Root + "'").c_str());
  }
}

}  // namespace
#endif
