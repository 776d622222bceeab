// The few file-system questions the input list asks: what a name is, what a directory holds.
#pragma once

#include <vector>

#include "platform/Path.h"

namespace batch {

enum class TPathKind { Missing, Directory, Other };

// What Path names, following symbolic links.
TPathKind KindOf(const platform::TPath& Path);

struct TDirEntry {
  platform::TPath Name;
  bool File = false;       // a file, or a link to one
  bool Directory = false;  // a directory itself, not a link to one (links are not followed down)
};

// The entries of Dir, without "." and "..", in no particular order; false when it cannot be read.
bool ReadDirectory(const platform::TPath& Dir, std::vector<TDirEntry>& Out);

// Creates the directories of SubDir (relative, '/' or the platform's separator between names)
// under Base as needed, Base itself being there; false when one cannot be made.
bool MakeSubDirectories(const platform::TPath& Base, platform::TPathView SubDir);

}  // namespace batch
