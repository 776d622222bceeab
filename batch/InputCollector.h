// Builds the input list: names from the command line and from a list file, directories
// expanded in name order (recursively with -r), only this machine's shard kept.
#pragma once

#include <string_view>

#include "batch/InputList.h"
#include "batch/Shard.h"
#include "imagefile/FileSystem.h"

namespace batch {

struct TCollectSettings {
  bool Recursive = false;
  TShard Shard;
  // A directory not to descend into with -r (the output directory, when it lies inside an input
  // directory, so that earlier results are not taken for inputs); empty for none.
  platform::TPath SkipDirectory;
};

class TInputCollector {
 public:
  TInputCollector(const TCollectSettings& Options, TInputList& Into);

  // Adds one name as given on the command line.
  void AddName(platform::TPathView Name);
  // Adds one name read from a list (UTF-8).
  void AddListName(std::string_view Utf8);

  // Positions counted so far over all shards.
  uint64_t Positions() const { return Position; }
  // Whether any name was a directory (then OUTPUT has to be a directory).
  bool SawDirectory() const { return Directory; }

 private:
  void Append(platform::TPathView Input, platform::TPathView SubDir, TInputProblem Problem);
  void Expand(const platform::TPath& Dir, const platform::TPath& SubDir);

  const TCollectSettings& Settings;
  TInputList& List;
  uint64_t Position = 0;
  bool Directory = false;
  imagefile::TFileId Skip;  // the skip directory's identity, taken once
  bool HaveSkip = false;
};

// Whether a file name (not a directory) has the extension of an image format the batch reads.
bool HasImageExtension(platform::TPathView Name);

}  // namespace batch
