// Output names and formats for the inputs, and the failures known before any work. Sized for
// lists of millions: no per-input strings beyond the list itself, sorted keys instead of maps.
#include "lumstamp/Plan.h"

#include <algorithm>

#include "batch/InputCollector.h"
#include "batch/ListFile.h"
#include "lumstamp/Stamp.h"
#include "lumstamp/Text.h"

namespace lumstamp {

namespace {

using imagefile::TPath;

#ifdef _WIN32
constexpr const char* Separators = "/\\";
constexpr const wchar_t* PathSeparators = L"/\\";
#else
constexpr const char* Separators = "/";
constexpr const char* PathSeparators = "/";
#endif

bool IdBefore(const imagefile::TFileId& A, const imagefile::TFileId& B) {
  return A.Device != B.Device ? A.Device < B.Device : A.Index < B.Index;
}

// The key under which two output names are one file: Windows' names ignore case.
TPath OutputKey(TPath Path) {
#ifdef _WIN32
  for (wchar_t& C : Path)
    if (C >= L'A' && C <= L'Z') C = wchar_t(C - L'A' + L'a');
#endif
  return Path;
}

uint64_t HashOf(const TPath& Text) {
  uint64_t Hash = 1469598103934665603ull;  // FNV-1a
  for (auto C : Text) {
    Hash ^= uint64_t(C);
    Hash *= 1099511628211ull;
  }
  return Hash;
}

std::string InputName(const TBatchPlan& Plan, size_t Index) { return DisplayName(TPath(Plan.List.Input(Index))); }

// The later of two inputs writing one output fails, naming the earlier. Hashes sorted with their
// index; names are compared only where hashes meet.
void FindSharedOutputs(const TStampOptions& Options, TBatchPlan& Plan) {
  const size_t Count = Plan.List.Size();
  std::vector<std::pair<uint64_t, size_t>> Hashes(Count);
  for (size_t Index = 0; Index < Count; ++Index)
    Hashes[Index] = {HashOf(OutputKey(OutputOf(Options, Plan, Index))), Index};
  std::sort(Hashes.begin(), Hashes.end());
  for (size_t First = 0; First < Count;) {
    size_t End = First + 1;
    while (End < Count && Hashes[End].first == Hashes[First].first) ++End;
    for (size_t Later = First + 1; Later < End; ++Later) {
      const size_t Index = Hashes[Later].second;
      const TPath Output = OutputOf(Options, Plan, Index);
      for (size_t Earlier = First; Earlier < Later; ++Earlier) {
        if (OutputKey(OutputOf(Options, Plan, Hashes[Earlier].second)) != OutputKey(Output)) continue;
        Plan.Failures.push_back({Index, InputName(Plan, Index) + ": its output " + DisplayName(Output) +
                                            " is already the output of " + InputName(Plan, Hashes[Earlier].second)});
        break;
      }
    }
    First = End;
  }
}

// An output that is one of the inputs, by identity, whatever its spelling: refused, even with --overwrite.
void FindOutputsThatAreInputs(const TStampOptions& Options, TBatchPlan& Plan) {
  const size_t Count = Plan.List.Size();
  std::vector<imagefile::TFileId> InputIds;
  for (size_t Index = 0; Index < Count; ++Index) {
    imagefile::TFileId Id;
    if (imagefile::GetFileId(TPath(Plan.List.Input(Index)), Id)) InputIds.push_back(Id);
  }
  if (InputIds.empty()) return;
  std::sort(InputIds.begin(), InputIds.end(), IdBefore);
  for (size_t Index = 0; Index < Count; ++Index) {
    const TPath Output = OutputOf(Options, Plan, Index);
    imagefile::TFileId Id;
    if (imagefile::GetFileId(Output, Id) && std::binary_search(InputIds.begin(), InputIds.end(), Id, IdBefore))
      Plan.Failures.push_back({Index, InputName(Plan, Index) + ": its output " + DisplayName(Output) +
                                          " is one of the inputs"});
  }
}

}  // namespace

std::string BaseName(const std::string& Path) {
  const size_t Slash = Path.find_last_of(Separators);
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

TPath OutputOf(const TStampOptions& Options, const TBatchPlan& Plan, size_t Index) {
  TPath Output = PathFromUtf8(Options.Output);
  if (!Plan.IntoDirectory) return Output;
  const platform::TPathView Input = Plan.List.Input(Index);
  const size_t Slash = Input.find_last_of(PathSeparators);
  TPath Name(Slash == platform::TPathView::npos ? Input : Input.substr(Slash + 1));
  if (Options.Format != TOutputFormat::Keep) {
    const size_t Dot = Name.rfind('.');
    if (Dot != TPath::npos && Dot != 0) Name.resize(Dot);
    for (const char* C = ExtensionOf(Options.Format); *C; ++C) Name.push_back(TPath::value_type(*C));
  }
  const platform::TPathView SubDir = Plan.List.SubDir(Index);
  if (!SubDir.empty()) Output = platform::JoinPath(Output, SubDir);
  // The output as given, then "/" and the name, as messages show it.
  if (!Output.empty() && TPath(PathSeparators).find(Output.back()) == TPath::npos) Output.push_back('/');
  return Output + Name;
}

TOutputFormat FormatOf(const TStampOptions& Options, const TBatchPlan& Plan) {
  return Plan.IntoDirectory ? Options.Format : Plan.FileFormat;
}

const std::string* KnownFailure(const TBatchPlan& Plan, size_t Index) {
  const auto At = std::lower_bound(
      Plan.Failures.begin(), Plan.Failures.end(), Index,
      [](const std::pair<size_t, std::string>& Entry, size_t Wanted) { return Entry.first < Wanted; });
  return At != Plan.Failures.end() && At->first == Index ? &At->second : nullptr;
}

bool PlanJobs(const TStampOptions& Options, TBatchPlan& Plan, std::string& Error) {
  // The list is read whole first: one that cannot be read stops everything before any work.
  std::string ListText;
  if (Options.HaveFrom) {
    std::string Reason;
    if (!batch::ReadListFile(PathFromUtf8(Options.From), ListText, Reason)) {
      Error = "--from " + imagefile::QuotedValue(Options.From) + ": cannot read the list: " + Reason;
      return false;
    }
    // Read as lines, a NUL-separated list would be one name with NULs inside: the system would open
    // the first of them under the last one's output name.
    if (const size_t Line = Options.NullSeparated ? 0 : batch::FirstLineWithNul(ListText)) {
      Error = "--from " + imagefile::QuotedValue(Options.From) + ": line " + std::to_string(Line) +
              " holds a NUL byte; a list of NUL-separated names (find -print0) needs --null";
      return false;
    }
  }
  const TPath OutputPath = PathFromUtf8(Options.Output);
  Plan = TBatchPlan();
  Plan.IntoDirectory = imagefile::IsDirectory(OutputPath);
  batch::TCollectSettings Settings;
  Settings.Recursive = Options.Recursive;
  Settings.Shard = Options.Shard;
  if (Plan.IntoDirectory) Settings.SkipDirectory = OutputPath;
  batch::TInputCollector Collector(Settings, Plan.List);
  for (const std::string& Input : Options.Inputs) Collector.AddName(PathFromUtf8(Input));
  batch::ForEachListName(ListText, Options.NullSeparated ? batch::TListFormat::NulSeparated : batch::TListFormat::Lines,
                         [&Collector](std::string_view Name) { Collector.AddListName(Name); });
  ListText = std::string();
  // As for no inputs on the command line: nothing to stamp is a mistake more often than not (a wrong
  // pattern, list or path), and a script that means it can test for it.
  if (Collector.Positions() == 0) {
    Error = "no input image given: the list " + imagefile::QuotedValue(Options.From) + " names none";
    return false;
  }

  Plan.Batch = Collector.Positions() > 1 || Collector.SawDirectory() || Options.HaveFrom;
  if (!Plan.IntoDirectory) {
    if (Plan.Batch) {
      Error = "with several inputs, a directory or --from, -o must name an existing directory; " +
              imagefile::QuotedValue(Options.Output) + " is not one";
      return false;
    }
    if (!FormatFromExtension(BaseName(Options.Output), Plan.FileFormat)) {
      Error = "-o " + imagefile::QuotedValue(Options.Output) + ": an output file needs the extension " +
              OutputExtensionList() +
              " (or name an existing directory)";
      return false;
    }
    if (Options.Format != TOutputFormat::Keep && Options.Format != Plan.FileFormat) {
      Error = "--format names another format than the output file's extension; it is for writing into a directory";
      return false;
    }
  }
  FindSharedOutputs(Options, Plan);
  FindOutputsThatAreInputs(Options, Plan);
  // One message an input: the shared output is named first.
  std::stable_sort(Plan.Failures.begin(), Plan.Failures.end(),
                   [](const auto& A, const auto& B) { return A.first < B.first; });
  Plan.Failures.erase(std::unique(Plan.Failures.begin(), Plan.Failures.end(),
                                  [](const auto& A, const auto& B) { return A.first == B.first; }),
                      Plan.Failures.end());
  return true;
}

}  // namespace lumstamp
