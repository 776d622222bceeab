// The compact input list.
#include "batch/InputList.h"

namespace batch {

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

TPathView TInputList::Input(size_t Index) const {
  size_t Start = size_t(Offsets[Index]);
  size_t End = Index + 1 < Offsets.size() ? size_t(Offsets[Index + 1]) - 1 : Names.size() - 1;
  return TPathView(Names).substr(Start, End - Start);
}

void TInputList::Add(TPathView Input, TPathView SubDir, TInputProblem Problem) {
  Offsets.push_back(Names.size());
  Names.append(Input);
  Names.push_back(TPathChar(0));
  uint32_t Sub = 0;
  if (!SubDir.empty()) {
    // Files of one directory come one after another: comparing with the last one is enough.
    if (SubDir != TPathView(SubDirs.back())) SubDirs.emplace_back(SubDir);
    Sub = uint32_t(SubDirs.size() - 1);
  }
  SubDirIndex.push_back(Sub);
  Problems.push_back(Problem);
}

TPath JoinPath(TPathView Dir, TPathView Name) {
  TPath Joined(Dir);
  bool HasSeparator = !Joined.empty() && (Joined.back() == PathSeparator || Joined.back() == TPathChar('/'));
  if (!Joined.empty() && !HasSeparator) Joined.push_back(PathSeparator);
  Joined.append(Name);
  return Joined;
}

}  // namespace batch
