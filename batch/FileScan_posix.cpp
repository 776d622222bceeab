// The input list's file-system questions, answered through POSIX.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

#include "batch/FileScan.h"

namespace batch {

TPathKind KindOf(const platform::TPath& Path) {
  struct stat Info;
  if (stat(Path.c_str(), &Info) != 0) return TPathKind::Missing;
  return S_ISDIR(Info.st_mode) ? TPathKind::Directory : TPathKind::Other;
}

bool ReadDirectory(const platform::TPath& Dir, std::vector<TDirEntry>& Out) {
  DIR* Handle = opendir(Dir.c_str());
  if (!Handle) return false;
  Out.clear();
  while (const dirent* Entry = readdir(Handle)) {
    TDirEntry Item;
    Item.Name = Entry->d_name;
    if (Item.Name == "." || Item.Name == "..") continue;
    unsigned char Type = Entry->d_type;
    if (Type == DT_UNKNOWN || Type == DT_LNK) {
      // Some file systems do not say; a link counts as what it points to, but only a file.
      struct stat Info;
      platform::TPath Full = platform::JoinPath(Dir, Item.Name);
      if (lstat(Full.c_str(), &Info) != 0) continue;
      if (S_ISLNK(Info.st_mode)) {
        Item.File = stat(Full.c_str(), &Info) == 0 && S_ISREG(Info.st_mode);
      } else {
        Item.File = S_ISREG(Info.st_mode);
        Item.Directory = S_ISDIR(Info.st_mode);
      }
    } else {
      Item.File = Type == DT_REG;
      Item.Directory = Type == DT_DIR;
    }
    Out.push_back(std::move(Item));
  }
  closedir(Handle);
  return true;
}

bool MakeSubDirectories(const platform::TPath& Base, platform::TPathView SubDir) {
  platform::TPath Dir = Base;
  while (!SubDir.empty()) {
    size_t Slash = SubDir.find('/');
    Dir = platform::JoinPath(Dir, SubDir.substr(0, Slash));
    SubDir.remove_prefix(Slash == platform::TPathView::npos ? SubDir.size() : Slash + 1);
    // Another worker may make it at the same moment.
    if (mkdir(Dir.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return KindOf(Dir) == TPathKind::Directory;
}

}  // namespace batch
