// The file-system layer on POSIX systems: open/read/fstat, O_EXCL temporary files, fsync, and
// renameat2(RENAME_NOREPLACE) with fallbacks for file systems that refuse it.
#include "imagefile/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>  // renameat2, RENAME_NOREPLACE (glibc 2.28 and later)

#include "imagefile/TempName.h"
#include "imagefile/TempRegistry.h"

namespace imagefile {

namespace {

TTempRegistry<char> ActiveTemps;
std::atomic<uint64_t> TempCounter{0};

// Closes a descriptor when it goes out of scope; Close() reports what close says (NFS reports
// write errors there).
class TFd {
 public:
  explicit TFd(int Fd) : Fd_(Fd) {}
  ~TFd() { Close(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return Fd_; }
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

}  // namespace

bool ReadWholeFile(const TPath& Path, std::vector<uint8_t>& Out, TProblem& Why) {
  Out.clear();
  // Non-blocking, so that a FIFO given as an input is refused instead of waited on.
  TFd Fd(open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (Fd.Get() < 0) {
    Why = OpenProblem(errno);
    return false;
  }
  struct stat Info;
  if (fstat(Fd.Get(), &Info) != 0) {
    Why = TProblem::Unreadable;
    return false;
  }
  if (!S_ISREG(Info.st_mode)) {
    Why = TProblem::NotAFile;
    return false;
  }
  // The size from fstat is a hint: a file still being written may have grown or shrunk since.
  size_t Used = 0;
  Out.resize(size_t(Info.st_size) + 1);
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

bool CreateTempBeside(const TPath& FinalPath, TPath& TempPath) {
  const std::string Directory = DirectoryOf(FinalPath);
  const std::string Base = FinalPath.substr(Directory.size());
  timespec Now{};
  clock_gettime(CLOCK_REALTIME, &Now);
  const uint64_t Seed = uint64_t(getpid()) << 40 ^ uint64_t(Now.tv_sec) << 20 ^ uint64_t(Now.tv_nsec);
  for (int Attempt = 0; Attempt < 100; ++Attempt) {
    TempPath = Directory + TempFileName(Base, MixBits(Seed + TempCounter.fetch_add(1)));
    // Remembered before it exists, so that no interrupt falls between creating and remembering.
    if (!ActiveTemps.Remember(TempPath)) return false;
    // 0666 under the umask: the permissions the finished file is to have (and default ACLs apply).
    const int Fd = open(TempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    const int Error = errno;
    if (Fd >= 0) {
      close(Fd);
      return true;
    }
    ActiveTemps.Forget(TempPath);
    if (Error != EEXIST) break;
  }
  TempPath.clear();
  return false;
}

namespace {

// A failed write's reason: a full disk (or quota) in its own words.
bool Failed(TProblem* Why) {
  if (Why) *Why = errno == ENOSPC || errno == EDQUOT ? TProblem::NoSpace : TProblem::CannotWrite;
  return false;
}

}  // namespace

bool WriteDurably(const TPath& TempPath, const uint8_t* Data, size_t Size, TProblem* Why) {
  TFd Fd(open(TempPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (Fd.Get() < 0) return Failed(Why);
  for (size_t Done = 0; Done < Size;) {
    const ssize_t Put = write(Fd.Get(), Data + Done, Size - Done);
    if (Put < 0 && errno == EINTR) continue;
    if (Put < 0) return Failed(Why);  // a full disk shows here, or in fsync or close
    if (Put == 0) {
      errno = EIO;
      return Failed(Why);
    }
    Done += size_t(Put);
  }
  // On the disk (NFS reports a full disk only here or in close), holding the bytes given and no more.
  struct stat Info;
  if (fsync(Fd.Get()) != 0) return Failed(Why);
  if (fstat(Fd.Get(), &Info) != 0) return Failed(Why);
  if (uint64_t(Info.st_size) != Size) {
    errno = EIO;
    return Failed(Why);
  }
  if (!Fd.Close()) return Failed(Why);
  if (Why) *Why = TProblem::None;
  return true;
}

TCommit CommitTemp(const TPath& TempPath, const TPath& FinalPath, bool Overwrite) {
  const TCommit Result = Overwrite ? (rename(TempPath.c_str(), FinalPath.c_str()) == 0 ? TCommit::Done : TCommit::Failed)
                                   : RenameNoReplace(TempPath, FinalPath);
  if (Result == TCommit::Done) {
    ActiveTemps.Forget(TempPath);
    SyncDirectory(FinalPath);
  }
  return Result;
}

void RemoveTemp(const TPath& TempPath) {
  unlink(TempPath.c_str());
  ActiveTemps.Forget(TempPath);
}

void RemoveActiveTemp() {
  ActiveTemps.DeleteAll([](const char* Path) { unlink(Path); });
}

}  // namespace imagefile
