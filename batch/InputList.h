// The inputs of a batch, in order: each an image file name and the directory under OUTPUT its
// result goes to. Held compactly, since a list may name millions of files.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Path.h"

namespace batch {

// What was wrong with an entry already while the list was made; the entry then fails without being stamped.
enum class TInputProblem : uint8_t { None, DirectoryUnreadable, NoImages, InvalidName };

// Plain words for a problem, as the failure line shows them.
const char* InputProblemText(TInputProblem Problem);

class TInputList {
 public:
  size_t Size() const { return Problems.size(); }
  bool Empty() const { return Problems.empty(); }

  platform::TPathView Input(size_t Index) const;
  // Where the result goes, relative to OUTPUT ("" directly in it); set for files found under a
  // directory given with -r.
  platform::TPathView SubDir(size_t Index) const { return SubDirs[SubDirIndex[Index]]; }
  TInputProblem Problem(size_t Index) const { return Problems[Index]; }

  void Add(platform::TPathView Input, platform::TPathView SubDir, TInputProblem Problem);

 private:
  platform::TPath Names;                    // every input, each followed by a NUL
  std::vector<uint64_t> Offsets;  // where each input starts in Names
  std::vector<platform::TPath> SubDirs{platform::TPath()};
  std::vector<uint32_t> SubDirIndex;
  std::vector<TInputProblem> Problems;
};

}  // namespace batch
