// The input list's file-system questions, answered through Win32.
#include <windows.h>

#include "batch/FileScan.h"

namespace batch {

// Any failure to read the attributes, not only a name that is not there, counts as Missing.
TPathKind KindOf(const platform::TPath& Path) {
  DWORD Attributes = GetFileAttributesW(Path.c_str());
  if (Attributes == INVALID_FILE_ATTRIBUTES) return TPathKind::Missing;
  return (Attributes & FILE_ATTRIBUTE_DIRECTORY) ? TPathKind::Directory : TPathKind::Other;
}

bool ReadDirectory(const platform::TPath& Dir, std::vector<TDirEntry>& Out) {
  WIN32_FIND_DATAW Data;
  HANDLE Find =
      FindFirstFileExW(platform::JoinPath(Dir, L"*").c_str(), FindExInfoBasic, &Data, FindExSearchNameMatch, nullptr, 0);
  // On failure Out is left as it was; it is cleared only once the directory opened.
  if (Find == INVALID_HANDLE_VALUE) return false;
  Out.clear();
  do {
    TDirEntry Item;
    Item.Name = Data.cFileName;
    // In a do-while, continue still goes through the FindNextFileW condition, so skipping "." and
    // ".." also advances the search.
    if (Item.Name == L"." || Item.Name == L"..") continue;
    bool IsDirectory = (Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Junctions and directory links are not followed down, as links are not on POSIX.
    bool IsLink = (Data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    Item.Directory = IsDirectory && !IsLink;
    // Every entry that is not a directory counts as a file, links to files included; a linked
    // directory is neither.
    Item.File = !IsDirectory;
    Out.push_back(std::move(Item));
  } while (FindNextFileW(Find, &Data));
  FindClose(Find);
  return true;
}

bool MakeSubDirectories(const platform::TPath& Base, platform::TPathView SubDir) {
  platform::TPath Dir = Base;
  while (!SubDir.empty()) {
    // Either separator splits, so "a/b\c" creates Base\a, then Base\a\b, then Base\a\b\c.
    size_t Slash = SubDir.find_first_of(L"/\\");
    Dir = platform::JoinPath(Dir, SubDir.substr(0, Slash));
    SubDir.remove_prefix(Slash == platform::TPathView::npos ? SubDir.size() : Slash + 1);
    if (!CreateDirectoryW(Dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  // A file already holding the last name passes the loop as ERROR_ALREADY_EXISTS; this check turns
  // that into false. An empty SubDir just checks Base.
  return KindOf(Dir) == TPathKind::Directory;
}

}  // namespace batch
