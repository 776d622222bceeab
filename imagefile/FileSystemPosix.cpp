// The file-system layer on POSIX systems: open/read/fstat, O_EXCL temporary files written through
// the descriptor their creation returned, fsync, and renameat2(RENAME_NOREPLACE) with fallbacks for
// file systems that refuse it.
#include "imagefile/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>  // renameat2, RENAME_NOREPLACE (glibc 2.28 and later)
#include <cstring>

#include "imagefile/TempName.h"
#include "imagefile/TempRegistry.h"

namespace imagefile {

namespace {

// Never destroyed: a signal may come while the program's statics are being destroyed.
TTempRegistry<char>& ActiveTemps = *new TTempRegistry<char>;

// Closes a descriptor when it goes out of scope; Close() reports what close says (NFS reports
// write errors there).
class TFd {
 public:
  explicit TFd(int Fd) : Fd_(Fd) {}
  ~TFd() { Close(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return Fd_; }
  // Hands the descriptor over to the caller.
  int Release() {
    const int Fd = Fd_;
    Fd_ = -1;
    return Fd;
  }
  bool Close() {
    if (Fd_ < 0) return true;
    const int Result = close(Fd_);
    Fd_ = -1;
    return Result == 0;
  }

 private:
  int Fd_;
};

TProblem OpenProblem(int Error) {
  switch (Error) {
    case ENOENT: case ENOTDIR: case ENAMETOOLONG: case ELOOP: return TProblem::NotFound;
    case ENXIO: case EISDIR: return TProblem::NotAFile;  // a socket, or a directory opened for writing
    default: return TProblem::Unreadable;
  }
}

std::string DirectoryOf(const std::string& Path) {
  const size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}

// A process's start time in clock ticks since boot (field 22 of /proc/PID/stat, counted after the
// command name in parentheses, which may hold spaces and parentheses itself) and whether it has
// ended, a zombie not yet reaped (field 3). False where there is no such file (no such process, or
// not Linux).
bool ReadProcessStat(const std::string& StatPath, uint64_t& Started, bool& Ended) {
  TFd Fd(open(StatPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (Fd.Get() < 0) return false;
  char Text[1024];
  size_t Used = 0;
  for (ssize_t Got; Used < sizeof Text - 1 && (Got = read(Fd.Get(), Text + Used, sizeof Text - 1 - Used)) != 0;) {
    if (Got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    Used += size_t(Got);
  }
  Text[Used] = 0;
  const char* Field = std::strrchr(Text, ')');
  if (!Field || Field[1] != ' ') return false;
  Ended = Field[2] == 'Z' || Field[2] == 'X';
  // ") S ..." : the state is field 3; nineteen more spaces lead to field 22.
  for (int Number = 2; Number < 22; ++Number) {
    Field = std::strchr(Field + 1, ' ');
    if (!Field) return false;
  }
  char* End = nullptr;
  errno = 0;
  const unsigned long long Value = std::strtoull(Field + 1, &End, 10);
  if (errno != 0 || End == Field + 1) return false;
  Started = Value;
  return true;
}

std::string StatPathOf(uint64_t ProcessId) { return "/proc/" + std::to_string(ProcessId) + "/stat"; }

// The host's name and, on Linux, the pid namespace: two containers on one machine have processes
// of the same ids that cannot see each other.
uint32_t ThisHostTag() {
  std::string Identity;
  struct utsname Names;
  if (uname(&Names) == 0) Identity = Names.nodename;
  struct stat Namespace;
  if (stat("/proc/self/ns/pid", &Namespace) == 0)
    Identity += "/" + std::to_string(uint64_t(Namespace.st_dev)) + ":" + std::to_string(uint64_t(Namespace.st_ino));
  return HostTagOf(Identity);
}

// Whether a temporary file's owner is gone for sure: no process has its id, or the one that has
// it started at another time, or it has ended (a zombie writes nothing more). A process that
// exists but cannot be asked about is taken to be the owner, alive.
bool TempOwnerGone(const TTempOwner& Owner) {
  if (Owner.Host != CurrentTempOwner().Host) return false;
  if (Owner.Process == 0 || Owner.Process > uint64_t(INT_MAX)) return false;
  if (kill(pid_t(Owner.Process), 0) != 0 && errno == ESRCH) return true;
  uint64_t Started = 0;
  bool Ended = false;
  return ReadProcessStat(StatPathOf(Owner.Process), Started, Ended) && (Started != Owner.Started || Ended);
}

// Makes a finished rename durable: the directory entry is flushed as well as the file.
void SyncDirectory(const std::string& FinalPath) {
  const std::string Directory = DirectoryOf(FinalPath);
  TFd Fd(open(Directory.empty() ? "." : Directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (Fd.Get() >= 0) fsync(Fd.Get());
}

// For file systems without an atomic no-replace rename or hard links (FAT on a memory card): claim the
// name with an exclusive create, then rename over that claim. Another writer sees the name as taken
// from the first step on.
TCommit RenameOverClaim(const std::string& TempPath, const std::string& FinalPath) {
  TFd Claim(open(FinalPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (Claim.Get() < 0) return errno == EEXIST ? TCommit::Exists : TCommit::Failed;
  Claim.Close();
  if (rename(TempPath.c_str(), FinalPath.c_str()) == 0) return TCommit::Done;
  unlink(FinalPath.c_str());
  return TCommit::Failed;
}

TCommit RenameNoReplace(const std::string& TempPath, const std::string& FinalPath) {
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, TempPath.c_str(), AT_FDCWD, FinalPath.c_str(), RENAME_NOREPLACE) == 0)
    return TCommit::Done;
  if (errno == EEXIST) return TCommit::Exists;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP) return TCommit::Failed;
#endif
  // link() fails with EEXIST rather than replace: the same guarantee where renameat2 is refused.
  if (link(TempPath.c_str(), FinalPath.c_str()) == 0) {
    unlink(TempPath.c_str());
    return TCommit::Done;
  }
  if (errno == EEXIST) return TCommit::Exists;
  if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == EMLINK)
    return RenameOverClaim(TempPath, FinalPath);
  return TCommit::Failed;
}

// Opens Path for reading as a regular file, its size at opening in Size; -1 with Why on failure.
// Non-blocking, so that a FIFO given as an input is refused instead of waited on.
int OpenInputFile(const TPath& Path, uint64_t& Size, TProblem& Why) {
  TFd Fd(open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (Fd.Get() < 0) {
    Why = OpenProblem(errno);
    return -1;
  }
  struct stat Info;
  if (fstat(Fd.Get(), &Info) != 0) {
    Why = TProblem::Unreadable;
    return -1;
  }
  if (!S_ISREG(Info.st_mode)) {
    Why = TProblem::NotAFile;
    return -1;
  }
  Size = uint64_t(Info.st_size);
  return Fd.Release();
}

}  // namespace

bool ReadWholeFile(const TPath& Path, std::vector<uint8_t>& Out, TProblem& Why) {
  Out.clear();
  uint64_t Size = 0;
  TFd Fd(OpenInputFile(Path, Size, Why));
  if (Fd.Get() < 0) return false;
  // The size from fstat is a hint: a file still being written may have grown or shrunk since.
  size_t Used = 0;
  Out.resize(size_t(Size) + 1);
  for (;;) {
    if (Used == Out.size()) Out.resize(Out.size() * 2);
    const ssize_t Got = read(Fd.Get(), Out.data() + Used, Out.size() - Used);
    if (Got == 0) break;
    if (Got < 0) {
      if (errno == EINTR) continue;
      Out.clear();
      Why = TProblem::Unreadable;
      return false;
    }
    Used += size_t(Got);
  }
  Out.resize(Used);
  if (Used == 0) {
    Why = TProblem::Empty;
    return false;
  }
  Why = TProblem::None;
  return true;
}

bool TMappedFile::Open(const TPath& Path, TProblem& Why) {
  Close();
  uint64_t Size = 0;
  TFd Fd(OpenInputFile(Path, Size, Why));
  if (Fd.Get() < 0) return false;
  if (Size == 0) {
    Why = TProblem::Empty;
    return false;
  }
  void* Map = mmap(nullptr, size_t(Size), PROT_READ, MAP_PRIVATE, Fd.Get(), 0);
  if (Map == MAP_FAILED) {
    Why = TProblem::Unreadable;
    return false;
  }
  Data_ = static_cast<const uint8_t*>(Map);
  Size_ = size_t(Size);
  Why = TProblem::None;
  return true;
}

void TMappedFile::Close() {
  if (Data_) munmap(const_cast<uint8_t*>(Data_), Size_);
  Data_ = nullptr;
  Size_ = 0;
}

bool GetFileId(const TPath& Path, TFileId& Out) {
  struct stat Info;
  if (stat(Path.c_str(), &Info) != 0) return false;
  Out.Device = uint64_t(Info.st_dev);
  Out.Index = uint64_t(Info.st_ino);
  return true;
}

bool IsDirectory(const TPath& Path) {
  struct stat Info;
  return stat(Path.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
}

bool TTempFile::Close() {
  if (Fd_ < 0) return true;
  const int Result = close(Fd_);
  Fd_ = -1;
  return Result == 0;
}

bool TTempFile::StillNamed() const {
  // Only while the descriptor holds the file: once it is closed and the file deleted, a new file may
  // get its inode number. lstat: a symbolic link in its place is the link, whatever it names.
  struct stat Info;
  return Fd_ >= 0 && !Path_.empty() && lstat(Path_.c_str(), &Info) == 0 && S_ISREG(Info.st_mode) &&
         TFileId{uint64_t(Info.st_dev), uint64_t(Info.st_ino)} == Id_;
}

bool CreateTempBeside(const TPath& FinalPath, TTempFile& Temp) {
  Temp.Close();
  Temp.Path_.clear();
  const std::string Directory = DirectoryOf(FinalPath);
  const std::string Base = FinalPath.substr(Directory.size());
  const TTempOwner Owner = CurrentTempOwner();
  for (unsigned Attempt = 0; Attempt < MaxTempAttempts; ++Attempt) {
    const std::string TempPath = Directory + TempFileName(Base, Owner, Attempt);
    // Remembered before it exists, so that no interrupt falls between creating and remembering.
    int Error = 0;
    const bool Created = ActiveTemps.Remember(TempPath, [&] {
      // 0666 under the umask: the permissions the finished file is to have (and default ACLs apply).
      // O_EXCL creates the file itself or fails, a symbolic link at the name included; the
      // descriptor is kept, the one way to it that nothing put at the name later can redirect.
      Temp.Fd_ = open(TempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      Error = errno;
      return Temp.Fd_ >= 0;
    });
    if (Created) {
      Temp.Path_ = TempPath;
      struct stat Info;
      if (fstat(Temp.Fd_, &Info) == 0) {
        Temp.Id_ = {uint64_t(Info.st_dev), uint64_t(Info.st_ino)};
        return true;
      }
      Temp.Close();
      unlink(TempPath.c_str());
      ActiveTemps.Forget(TempPath);
      break;
    }
    if (Error != EEXIST) break;
  }
  Temp.Path_.clear();
  return false;
}

TTempOwner CurrentTempOwner() {
  // Asked once a thread and process: a forked child finds another id here and asks again.
  thread_local TTempOwner Cached;
  const uint64_t Process = uint64_t(getpid());
  if (Cached.Process != Process) {
    TTempOwner Owner;
    Owner.Process = Process;
    bool Ended = false;
    ReadProcessStat("/proc/self/stat", Owner.Started, Ended);  // 0 without /proc: ids alone are compared then
    Owner.Host = ThisHostTag();
    Cached = Owner;
  }
  return Cached;
}

size_t RemoveDeadTempsBeside(const TPath& FinalPath) {
  const std::string Directory = DirectoryOf(FinalPath);
  DIR* Listing = opendir(Directory.empty() ? "." : Directory.c_str());
  if (!Listing) return 0;
  size_t Removed = 0;
  while (const dirent* Entry = readdir(Listing)) {
    if (Entry->d_name[0] != '.') continue;
    TTempOwner Owner;
    if (!ParseTempFileName(std::string_view(Entry->d_name), Owner)) continue;
    struct stat Info;
    if (fstatat(dirfd(Listing), Entry->d_name, &Info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(Info.st_mode)) continue;
    if (TempOwnerGone(Owner) && unlinkat(dirfd(Listing), Entry->d_name, 0) == 0) ++Removed;
  }
  closedir(Listing);
  return Removed;
}

void RemoveTempOf(const TPath& FinalPath, uint64_t ProcessId) {
  TTempOwner Owner;
  Owner.Process = ProcessId;
  Owner.Host = CurrentTempOwner().Host;
  // Where there is no /proc, the process wrote 0 as its start time too.
  bool Ended = false;
  ReadProcessStat(StatPathOf(ProcessId), Owner.Started, Ended);
  const std::string Directory = DirectoryOf(FinalPath);
  const std::string Base = FinalPath.substr(Directory.size());
  for (unsigned Attempt = 0; Attempt < MaxTempAttempts; ++Attempt)
    unlink((Directory + TempFileName(Base, Owner, Attempt)).c_str());
}

namespace {

// A failed write's reason: a full disk (or quota) in its own words.
bool Failed(TProblem* Why) {
  if (Why) *Why = errno == ENOSPC || errno == EDQUOT ? TProblem::NoSpace : TProblem::CannotWrite;
  return false;
}

}  // namespace

namespace {

// Replaces the file's contents with Data, flushes them to the disk (NFS reports a full disk only here
// or in close, which after fsync has nothing left to report) and checks that the file holds Size
// bytes and no more: false with errno on failure.
bool WriteAndFlush(int Fd, const uint8_t* Data, size_t Size) {
  if (Fd < 0) {
    errno = EBADF;
    return false;
  }
  if (ftruncate(Fd, 0) != 0) return false;
  for (size_t Done = 0; Done < Size;) {
    const ssize_t Put = pwrite(Fd, Data + Done, Size - Done, off_t(Done));
    if (Put < 0 && errno == EINTR) continue;
    if (Put < 0) return false;  // a full disk shows here, or in fsync
    if (Put == 0) {
      errno = EIO;
      return false;
    }
    Done += size_t(Put);
  }
  struct stat Info;
  if (fsync(Fd) != 0 || fstat(Fd, &Info) != 0) return false;
  if (uint64_t(Info.st_size) != Size) {
    errno = EIO;
    return false;
  }
  return true;
}

}  // namespace

bool WriteDurably(TTempFile& Temp, const uint8_t* Data, size_t Size, TProblem* Why) {
  if (!WriteAndFlush(Temp.Fd_, Data, Size)) return Failed(Why);
  if (Why) *Why = TProblem::None;
  return true;
}

TCommit CommitTemp(TTempFile& Temp, const TPath& FinalPath, bool Overwrite) {
  // What the name leads to is renamed: it must still be the file written (another user of a shared
  // folder may have put a link there meanwhile, which would become the output).
  if (!Temp.StillNamed()) return TCommit::Failed;
  const TPath& TempPath = Temp.Path_;
  const TCommit Result = Overwrite ? (rename(TempPath.c_str(), FinalPath.c_str()) == 0 ? TCommit::Done : TCommit::Failed)
                                   : RenameNoReplace(TempPath, FinalPath);
  if (Result == TCommit::Done) {
    ActiveTemps.Forget(TempPath);
    SyncDirectory(FinalPath);
    Temp.Close();
  }
  return Result;
}

void RemoveTemp(TTempFile& Temp) {
  if (Temp.Path_.empty()) return;
  if (Temp.StillNamed()) unlink(Temp.Path_.c_str());
  Temp.Close();
  ActiveTemps.Forget(Temp.Path_);
}

void RemoveActiveTemp() {
  ActiveTemps.DeleteAll([](const char* Path) { unlink(Path); });
}

}  // namespace imagefile
