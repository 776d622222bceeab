// The default job count on POSIX: scheduler affinity and the control group's CPU quota.
#include "batch/JobCount.h"

#ifdef __linux__
#include <sched.h>
#endif
#include <unistd.h>

#include <cstdio>
#include <string_view>
#include <vector>

namespace batch {

namespace {

bool ReadText(const std::string& Path, std::string& Out) {
  FILE* File = std::fopen(Path.c_str(), "rb");
  if (!File) return false;
  Out.clear();
  char Buffer[4096];
  size_t Got;
  while ((Got = std::fread(Buffer, 1, sizeof Buffer, File)) > 0) Out.append(Buffer, Got);
  std::fclose(File);
  return true;
}

std::vector<std::string_view> Split(std::string_view Text, char Separator) {
  std::vector<std::string_view> Parts;
  while (true) {
    size_t At = Text.find(Separator);
    Parts.push_back(Text.substr(0, At));
    if (At == std::string_view::npos) return Parts;
    Text.remove_prefix(At + 1);
  }
}

// A decimal number that is the whole of Text (surrounding blanks allowed); -1 when it is not one.
long long ParseNumber(std::string_view Text) {
  while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\n')) Text.remove_prefix(1);
  while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\n')) Text.remove_suffix(1);
  if (Text.empty() || Text.size() > 18) return -1;
  long long Value = 0;
  for (char C : Text) {
    if (C < '0' || C > '9') return -1;
    Value = Value * 10 + (C - '0');
  }
  return Value;
}

unsigned ProcessorsOf(long long Quota, long long Period) {
  if (Quota <= 0 || Period <= 0) return 0;
  long long Count = (Quota + Period - 1) / Period;
  return unsigned(Count < 1 ? 1 : Count);
}

// The smallest limit along Dir and its parents up to Top (Dir lies under Top).
template <class TReadLimit>
unsigned SmallestUpTo(std::string Dir, const std::string& Top, TReadLimit&& ReadLimit) {
  unsigned Smallest = 0;
  while (true) {
    unsigned Limit = ReadLimit(Dir);
    if (Limit != 0 && (Smallest == 0 || Limit < Smallest)) Smallest = Limit;
    if (Dir.size() <= Top.size()) return Smallest;
    Dir.resize(Dir.rfind('/'));
  }
}

struct TMount {
  std::string Root;  // the hierarchy's directory seen at the mount point
  std::string MountPoint;
};

// The mount of a cgroup hierarchy: v2 (Controller empty) or the v1 one holding Controller.
bool FindMount(const std::string& MountInfo, std::string_view Controller, TMount& Out) {
  for (std::string_view Line : Split(MountInfo, '\n')) {
    // ID PARENT MAJ:MIN ROOT MOUNTPOINT OPTIONS [OPTIONAL...] - FSTYPE SOURCE SUPEROPTIONS
    size_t Dash = Line.find(" - ");
    if (Dash == std::string_view::npos) continue;
    std::vector<std::string_view> Fields = Split(Line.substr(0, Dash), ' ');
    std::vector<std::string_view> Tail = Split(Line.substr(Dash + 3), ' ');
    if (Fields.size() < 5 || Tail.size() < 3) continue;
    bool Match = false;
    if (Controller.empty()) {
      Match = Tail[0] == "cgroup2";
    } else if (Tail[0] == "cgroup") {
      for (std::string_view Option : Split(Tail[2], ','))
        if (Option == Controller) Match = true;
    }
    if (Match) {
      Out.Root = std::string(Fields[3]);
      Out.MountPoint = std::string(Fields[4]);
      return true;
    }
  }
  return false;
}

// The directory of Path (a cgroup path) under Mount; false when the mount does not show it.
bool DirectoryUnder(const TMount& Mount, std::string_view Path, const std::string& Root, std::string& Out) {
  std::string_view MountRoot = Mount.Root == "/" ? std::string_view() : std::string_view(Mount.Root);
  if (Path.substr(0, MountRoot.size()) != MountRoot) return false;
  Path.remove_prefix(MountRoot.size());
  Out = Root + Mount.MountPoint;
  if (!Path.empty() && Path != "/") Out += Path;
  while (Out.size() > 1 && Out.back() == '/') Out.pop_back();
  return true;
}

}  // namespace

unsigned CgroupProcessorLimit(const std::string& Root) {
  std::string Groups, MountInfo;
  if (!ReadText(Root + "/proc/self/cgroup", Groups) || !ReadText(Root + "/proc/self/mountinfo", MountInfo)) return 0;
  unsigned Smallest = 0;
  auto Take = [&Smallest](unsigned Limit) {
    if (Limit != 0 && (Smallest == 0 || Limit < Smallest)) Smallest = Limit;
  };
  for (std::string_view Line : Split(Groups, '\n')) {
    // ID:CONTROLLERS:PATH; v2 is "0::PATH".
    size_t First = Line.find(':');
    size_t Second = First == std::string_view::npos ? First : Line.find(':', First + 1);
    if (Second == std::string_view::npos) continue;
    std::string_view Controllers = Line.substr(First + 1, Second - First - 1);
    std::string_view Path = Line.substr(Second + 1);
    TMount Mount;
    std::string Dir;
    if (Controllers.empty()) {
      if (!FindMount(MountInfo, "", Mount) || !DirectoryUnder(Mount, Path, Root, Dir)) continue;
      Take(SmallestUpTo(Dir, Root + Mount.MountPoint, [](const std::string& At) {
        std::string Text;
        if (!ReadText(At + "/cpu.max", Text)) return 0u;
        std::vector<std::string_view> Parts = Split(Text, ' ');
        if (Parts.size() != 2) return 0u;  // "max PERIOD" has no number first
        return ProcessorsOf(ParseNumber(Parts[0]), ParseNumber(Parts[1]));
      }));
      continue;
    }
    bool HasCpu = false;
    for (std::string_view Controller : Split(Controllers, ','))
      if (Controller == "cpu") HasCpu = true;
    if (!HasCpu || !FindMount(MountInfo, "cpu", Mount) || !DirectoryUnder(Mount, Path, Root, Dir)) continue;
    Take(SmallestUpTo(Dir, Root + Mount.MountPoint, [](const std::string& At) {
      std::string Quota, Period;
      if (!ReadText(At + "/cpu.cfs_quota_us", Quota) || !ReadText(At + "/cpu.cfs_period_us", Period)) return 0u;
      return ProcessorsOf(ParseNumber(Quota), ParseNumber(Period));  // a quota of -1 is none
    }));
  }
  return Smallest;
}

unsigned AffinityProcessorCount() {
#ifdef __linux__
  cpu_set_t Set;
  if (sched_getaffinity(0, sizeof Set, &Set) == 0) {
    int Count = CPU_COUNT(&Set);
    if (Count > 0) return unsigned(Count);
  }
#endif
  long Online = sysconf(_SC_NPROCESSORS_ONLN);
  return Online > 0 ? unsigned(Online) : 1;
}

unsigned DefaultJobCount() {
  unsigned Count = AffinityProcessorCount();
  unsigned Quota = CgroupProcessorLimit("");
  if (Quota != 0 && Quota < Count) Count = Quota;
  return Count < 1 ? 1 : Count;
}

}  // namespace batch
