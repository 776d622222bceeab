// The compact input list.
#include "batch/InputList.h"

namespace batch {

// Gives the words for each problem; None gives "", and so does a value outside the enumerators,
// which reaches the return after the switch.
const char* InputProblemText(TInputProblem Problem) {
  switch (Problem) {
    case TInputProblem::None:
      return "";
    case TInputProblem::DirectoryUnreadable:
      return "cannot read the directory";
    case TInputProblem::NoImages:
      return "a directory with no images";
    case TInputProblem::InvalidName:
      return "the name is not valid UTF-8";
  }
  return "";
}

platform::TPathView TInputList::Input(size_t Index) const {
  size_t Start = size_t(Offsets[Index]);
  // Each name ends one before the next offset, which skips its NUL; the last ends one before
  // Names.size(). Example: Names "a.png\0b\0" with offsets 0 and 6 gives "a.png" (0 to 5) and "b"
  // (6 to 7).
  size_t End = Index + 1 < Offsets.size() ? size_t(Offsets[Index + 1]) - 1 : Names.size() - 1;
  return platform::TPathView(Names).substr(Start, End - Start);
}

void TInputList::Add(platform::TPathView Input, platform::TPathView SubDir, TInputProblem Problem) {
  Offsets.push_back(Names.size());
  Names.append(Input);
  Names.push_back(platform::TPathChar(0));
  // Index 0 is the empty path that SubDirs starts with, so SubDir() gives "" for these entries.
  // That first element also means SubDirs.back() always exists.
  uint32_t Sub = 0;
  if (!SubDir.empty()) {
    // Files of one directory come one after another: comparing with the last one is enough.
    if (SubDir != platform::TPathView(SubDirs.back())) SubDirs.emplace_back(SubDir);
    Sub = uint32_t(SubDirs.size() - 1);
  }
  SubDirIndex.push_back(Sub);
  Problems.push_back(Problem);
}

}  // namespace batch
