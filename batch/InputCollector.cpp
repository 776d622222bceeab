// Building the input list: names in order, directories expanded, the shard kept.
#include "batch/InputCollector.h"

#include <algorithm>

#include "batch/FileScan.h"
#include "platform/ImageExtensions.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace batch {

namespace {

platform::TPathChar Lower(platform::TPathChar C) { return C >= 'A' && C <= 'Z' ? platform::TPathChar(C - 'A' + 'a') : C; }

}  // namespace

bool HasImageExtension(platform::TPathView Name) {
  size_t Dot = Name.rfind(platform::TPathChar('.'));
  if (Dot == platform::TPathView::npos || Dot == 0) return false;
  platform::TPathView Extension = Name.substr(Dot);
  for (const platform::TImageExtension& Image : platform::ImageExtensions) {
    const char* Known = Image.Name;
    size_t Length = std::char_traits<char>::length(Known);
    if (Extension.size() != Length) continue;
    size_t I = 0;
    while (I < Length && Lower(Extension[I]) == platform::TPathChar(Known[I])) ++I;
    if (I == Length) return true;
  }
  return false;
}

TInputCollector::TInputCollector(const TCollectSettings& Options, TInputList& Into)
    : Settings(Options), List(Into) {
  HaveSkip = Settings.Recursive && !Settings.SkipDirectory.empty() && imagefile::GetFileId(Settings.SkipDirectory, Skip);
}

void TInputCollector::Append(platform::TPathView Input, platform::TPathView SubDir, TInputProblem Problem) {
  if (Settings.Shard.Includes(Position)) List.Add(Input, SubDir, Problem);
  ++Position;
}

void TInputCollector::AddName(platform::TPathView Name) {
  platform::TPath Path(Name);
  if (KindOf(Path) != TPathKind::Directory) {
    // Missing and unreadable files stay in the list: they fail on their own line.
    Append(Path, platform::TPathView(), TInputProblem::None);
    return;
  }
  Directory = true;
  uint64_t Before = Position;
  Expand(Path, platform::TPath());
  // A directory named as an input that gives nothing is most likely a mistake: say so.
  if (Position == Before) Append(Path, platform::TPathView(), TInputProblem::NoImages);
}

void TInputCollector::AddListName(std::string_view Utf8) {
#ifdef _WIN32
  int Length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Utf8.data(), int(Utf8.size()), nullptr, 0);
  bool Valid = Length > 0;
  if (!Valid) Length = MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), int(Utf8.size()), nullptr, 0);
  platform::TPath Name(size_t(Length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), int(Utf8.size()), Name.data(), Length);
  if (!Valid) {
    // Shown with replacement characters; it names no file that could be opened.
    Append(Name, platform::TPathView(), TInputProblem::InvalidName);
    return;
  }
  AddName(Name);
#else
  // File names are bytes here: UTF-8 names pass through as they are.
  AddName(platform::TPathView(Utf8));
#endif
}

void TInputCollector::Expand(const platform::TPath& Dir, const platform::TPath& SubDir) {
  std::vector<TDirEntry> Entries;
  if (!ReadDirectory(Dir, Entries)) {
    Append(Dir, SubDir, TInputProblem::DirectoryUnreadable);
    return;
  }
  // Name order, byte by byte (code unit by code unit), so every machine counts the same positions.
  std::sort(Entries.begin(), Entries.end(), [](const TDirEntry& A, const TDirEntry& B) { return A.Name < B.Name; });
  for (const TDirEntry& Entry : Entries) {
    // Hidden names are skipped: among them the temporary files of a run writing into this directory.
    if (Entry.Name[0] == platform::TPathChar('.')) continue;
    platform::TPath Full = platform::JoinPath(Dir, Entry.Name);
    if (Entry.File && HasImageExtension(Entry.Name)) {
      Append(Full, SubDir, TInputProblem::None);
    } else if (Entry.Directory && Settings.Recursive) {
      imagefile::TFileId Id;
      if (HaveSkip && imagefile::GetFileId(Full, Id) && Id == Skip) continue;
      Expand(Full, platform::JoinPath(SubDir, Entry.Name));
    }
  }
}

}  // namespace batch
