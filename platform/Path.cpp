// Joining paths.
#include "platform/Path.h"

namespace platform {

// Either separator counts as already there, so "dir/" on Windows gains no backslash; an empty Dir
// adds none and Name comes back unchanged.
TPath JoinPath(TPathView Dir, TPathView Name) {
  TPath Joined(Dir);
  bool HasSeparator = !Joined.empty() && (Joined.back() == PathSeparator || Joined.back() == TPathChar('/'));
  if (!Joined.empty() && !HasSeparator) Joined.push_back(PathSeparator);
  Joined.append(Name);
  return Joined;
}

}  // namespace platform
