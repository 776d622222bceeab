// The file-system layer on Windows: CreateFileW/ReadFile, hidden CREATE_NEW temporary files written
// through the handle their creation returned, FlushFileBuffers, and MoveFileExW without
// MOVEFILE_REPLACE_EXISTING for the no-replace rename.
#include "imagefile/FileSystem.h"

#include <windows.h>

#include <string>

#include "imagefile/TempName.h"
#include "imagefile/TempRegistry.h"

namespace imagefile {

namespace {

// Never destroyed: a console handler may run while the program's statics are being destroyed.
TTempRegistry<wchar_t>& ActiveTemps = *new TTempRegistry<wchar_t>;

// Closes a file handle when it goes out of scope.
class THandle {
 public:
  explicit THandle(HANDLE Handle) : Handle_(Handle) {}
  ~THandle() { Close(); }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  HANDLE Get() const { return Handle_; }
  bool Valid() const { return Handle_ != INVALID_HANDLE_VALUE; }
  // Hands the handle over to the caller.
  HANDLE Release() {
    const HANDLE Handle = Handle_;
    Handle_ = INVALID_HANDLE_VALUE;
    return Handle;
  }
  bool Close() {
    if (!Valid()) return true;
    const BOOL Result = CloseHandle(Handle_);
    Handle_ = INVALID_HANDLE_VALUE;
    return Result != FALSE;
  }

 private:
  HANDLE Handle_;
};

bool IsDirectoryAttribute(const TPath& Path) {
  const DWORD Attributes = GetFileAttributesW(Path.c_str());
  return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TProblem OpenProblem(const TPath& Path, DWORD Error) {
  // Opening a directory as a file fails with "access denied": ask what the name is.
  if (IsDirectoryAttribute(Path)) return TProblem::NotAFile;
  switch (Error) {
    case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH: case ERROR_BAD_PATHNAME: case ERROR_INVALID_DRIVE:
      return TProblem::NotFound;
    default: return TProblem::Unreadable;
  }
}

size_t DirectoryLength(const TPath& Path) {
  const size_t Separator = Path.find_last_of(L"\\/:");
  return Separator == TPath::npos ? 0 : Separator + 1;
}

uint64_t FileTimeValue(const FILETIME& Time) { return uint64_t(Time.dwHighDateTime) << 32 | Time.dwLowDateTime; }

TFileId IdOf(const BY_HANDLE_FILE_INFORMATION& Info) {
  return {Info.dwVolumeSerialNumber, uint64_t(Info.nFileIndexHigh) << 32 | Info.nFileIndexLow};
}

// The computer's name; Windows has one process-id space a machine.
uint32_t ThisHostTag() {
  wchar_t Name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD Length = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(Name, &Length)) Length = 0;
  std::string Bytes;
  for (DWORD I = 0; I < Length; ++I) {
    Bytes.push_back(char(Name[I] & 0xFF));
    Bytes.push_back(char(Name[I] >> 8));
  }
  return HostTagOf(Bytes);
}

// Whether a temporary file's owner is gone for sure: no process has its id, or the one that has
// it was created at another time, or it has ended (a handle can keep an ended process's id taken).
// A process that cannot be opened for the question is taken to be the owner, alive.
bool TempOwnerGone(const TTempOwner& Owner) {
  if (Owner.Host != CurrentTempOwner().Host || Owner.Process > 0xFFFFFFFFull) return false;
  const HANDLE Process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(Owner.Process));
  if (!Process) return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
  FILETIME Created{}, Exited{}, Kernel{}, User{};
  DWORD ExitCode = 0;
  const bool Gone = GetProcessTimes(Process, &Created, &Exited, &Kernel, &User) &&
                    (FileTimeValue(Created) != Owner.Started ||
                     (GetExitCodeProcess(Process, &ExitCode) && ExitCode != STILL_ACTIVE));
  CloseHandle(Process);
  return Gone;
}

// Opens Path for reading as a file on a disk, its size at opening in Size; an invalid handle with
// Why on failure.
HANDLE OpenInputFile(const TPath& Path, DWORD Flags, uint64_t& Size, TProblem& Why) {
  THandle File(CreateFileW(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, Flags, nullptr));
  if (!File.Valid()) {
    Why = OpenProblem(Path, GetLastError());
    return INVALID_HANDLE_VALUE;
  }
  LARGE_INTEGER Length{};
  if (GetFileType(File.Get()) != FILE_TYPE_DISK) {
    Why = TProblem::NotAFile;
    return INVALID_HANDLE_VALUE;
  }
  if (!GetFileSizeEx(File.Get(), &Length) || uint64_t(Length.QuadPart) > SIZE_MAX) {
    Why = TProblem::Unreadable;
    return INVALID_HANDLE_VALUE;
  }
  Size = uint64_t(Length.QuadPart);
  return File.Release();
}

}  // namespace

bool ReadWholeFile(const TPath& Path, std::vector<uint8_t>& Out, TProblem& Why) {
  Out.clear();
  uint64_t Size = 0;
  THandle File(OpenInputFile(Path, FILE_FLAG_SEQUENTIAL_SCAN, Size, Why));
  if (!File.Valid()) return false;
  // The size is a hint: a file still being written may have grown or shrunk since.
  size_t Used = 0;
  Out.resize(size_t(Size) + 1);
  for (;;) {
    if (Used == Out.size()) Out.resize(Out.size() * 2);
    const size_t Room = Out.size() - Used;
    DWORD Got = 0;
    if (!ReadFile(File.Get(), Out.data() + Used, Room > 0x40000000 ? 0x40000000 : DWORD(Room), &Got, nullptr)) {
      Out.clear();
      Why = TProblem::Unreadable;
      return false;
    }
    if (Got == 0) break;
    Used += Got;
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
  THandle File(OpenInputFile(Path, FILE_ATTRIBUTE_NORMAL, Size, Why));
  if (!File.Valid()) return false;
  if (Size == 0) {
    Why = TProblem::Empty;
    return false;
  }
  // The view keeps the mapping, and the mapping the file, open once their handles are closed.
  const HANDLE MappingHandle = CreateFileMappingW(File.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!MappingHandle) {
    Why = TProblem::Unreadable;
    return false;
  }
  THandle Mapping(MappingHandle);
  const void* View = MapViewOfFile(Mapping.Get(), FILE_MAP_READ, 0, 0, 0);
  if (!View) {
    Why = TProblem::Unreadable;
    return false;
  }
  Data_ = static_cast<const uint8_t*>(View);
  Size_ = size_t(Size);
  Why = TProblem::None;
  return true;
}

void TMappedFile::Close() {
  if (Data_) UnmapViewOfFile(Data_);
  Data_ = nullptr;
  Size_ = 0;
}

bool GetFileId(const TPath& Path, TFileId& Out) {
  // Backup semantics let a directory be opened too; no access rights are needed to ask.
  THandle File(CreateFileW(Path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION Info{};
  if (!File.Valid() || !GetFileInformationByHandle(File.Get(), &Info)) return false;
  Out = IdOf(Info);
  return true;
}

bool IsDirectory(const TPath& Path) { return IsDirectoryAttribute(Path); }

bool TTempFile::Close() {
  if (Handle_ == INVALID_HANDLE_VALUE) return true;
  const BOOL Result = CloseHandle(Handle_);
  Handle_ = INVALID_HANDLE_VALUE;
  return Result != FALSE;
}

bool TTempFile::StillNamed() const {
  // The name itself, not what a link there names: a reparse point in its place is not ours.
  if (Path_.empty()) return false;
  THandle File(CreateFileW(Path_.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION Info{};
  if (!File.Valid() || !GetFileInformationByHandle(File.Get(), &Info)) return false;
  if (Info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  return IdOf(Info) == Id_;
}

bool CreateTempBeside(const TPath& FinalPath, TTempFile& Temp) {
  Temp.Close();
  Temp.Path_.clear();
  const size_t DirectoryEnd = DirectoryLength(FinalPath);
  const TPath Base = FinalPath.substr(DirectoryEnd);
  const TTempOwner Owner = CurrentTempOwner();
  for (unsigned Attempt = 0; Attempt < MaxTempAttempts; ++Attempt) {
    const TPath TempPath = FinalPath.substr(0, DirectoryEnd) + TempFileName(Base, Owner, Attempt);
    // Remembered before it exists, so that no interrupt falls between creating and remembering.
    DWORD Error = ERROR_SUCCESS;
    const bool Created = ActiveTemps.Remember(TempPath, [&] {
      // CREATE_NEW makes the file itself or fails, a link at the name included; the handle is kept,
      // the one way to it that nothing put at the name later can redirect.
      Temp.Handle_ = CreateFileW(TempPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
      Error = GetLastError();
      return Temp.Handle_ != INVALID_HANDLE_VALUE;
    });
    if (Created) {
      Temp.Path_ = TempPath;
      BY_HANDLE_FILE_INFORMATION Info{};
      if (GetFileInformationByHandle(Temp.Handle_, &Info)) {
        Temp.Id_ = IdOf(Info);
        return true;
      }
      Temp.Close();
      DeleteFileW(TempPath.c_str());
      ActiveTemps.Forget(TempPath);
      break;
    }
    if (Error != ERROR_FILE_EXISTS && Error != ERROR_ALREADY_EXISTS) break;
  }
  Temp.Path_.clear();
  return false;
}

TTempOwner CurrentTempOwner() {
  static const TTempOwner Owner = [] {
    TTempOwner This;
    This.Process = GetCurrentProcessId();
    FILETIME Created{}, Exited{}, Kernel{}, User{};
    if (GetProcessTimes(GetCurrentProcess(), &Created, &Exited, &Kernel, &User)) This.Started = FileTimeValue(Created);
    This.Host = ThisHostTag();
    return This;
  }();
  return Owner;
}

size_t RemoveDeadTempsBeside(const TPath& FinalPath) {
  const TPath Prefix = FinalPath.substr(0, DirectoryLength(FinalPath));
  WIN32_FIND_DATAW Found;
  const HANDLE Search = FindFirstFileExW((Prefix + L"*").c_str(), FindExInfoBasic, &Found, FindExSearchNameMatch,
                                         nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (Search == INVALID_HANDLE_VALUE) return 0;
  size_t Removed = 0;
  do {
    TTempOwner Owner;
    const DWORD NotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    if (Found.cFileName[0] != L'.' || (Found.dwFileAttributes & NotAFile) ||
        !ParseTempFileName(std::wstring_view(Found.cFileName), Owner))
      continue;
    if (TempOwnerGone(Owner) && DeleteFileW((Prefix + Found.cFileName).c_str())) ++Removed;
  } while (FindNextFileW(Search, &Found));
  FindClose(Search);
  return Removed;
}

namespace {

// A failed write's reason: a full disk in its own words.
bool Failed(TProblem* Why) {
  const DWORD Error = GetLastError();
  const bool Full = Error == ERROR_DISK_FULL || Error == ERROR_HANDLE_DISK_FULL;
  if (Why) *Why = Full ? TProblem::NoSpace : TProblem::CannotWrite;
  return false;
}

// Replaces the file's contents with Data, flushes them to the disk and checks that the file holds
// Size bytes and no more: false with the last error set on failure.
bool WriteAndFlush(HANDLE File, const uint8_t* Data, size_t Size) {
  if (File == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (!SetFilePointerEx(File, LARGE_INTEGER{}, nullptr, FILE_BEGIN) || !SetEndOfFile(File)) return false;
  for (size_t Done = 0; Done < Size;) {
    const size_t Chunk = Size - Done > 0x40000000 ? 0x40000000 : Size - Done;
    DWORD Put = 0;
    if (!WriteFile(File, Data + Done, DWORD(Chunk), &Put, nullptr)) return false;
    if (Put == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    Done += Put;
  }
  LARGE_INTEGER Written{};
  if (!FlushFileBuffers(File) || !GetFileSizeEx(File, &Written)) return false;
  if (uint64_t(Written.QuadPart) != Size) {
    SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  return true;
}

}  // namespace

bool WriteDurably(TTempFile& Temp, const uint8_t* Data, size_t Size, TProblem* Why) {
  if (!WriteAndFlush(Temp.Handle_, Data, Size)) return Failed(Why);
  if (Why) *Why = TProblem::None;
  return true;
}

TCommit CommitTemp(TTempFile& Temp, const TPath& FinalPath, bool Overwrite) {
  // What the name leads to is moved: it must still be the file written (another user of a shared
  // folder may have put a link there meanwhile, which would become the output). An NTFS file index
  // carries a sequence number: a file created later never takes it, so the handle may go first.
  if (Temp.Handle_ == INVALID_HANDLE_VALUE || !Temp.StillNamed()) return TCommit::Failed;
  Temp.Close();
  const TPath& TempPath = Temp.Path_;
  // The finished file must not stay hidden; the temporary one may show for the moment of the move.
  if (!SetFileAttributesW(TempPath.c_str(), FILE_ATTRIBUTE_NORMAL)) return TCommit::Failed;
  const DWORD Flags = MOVEFILE_WRITE_THROUGH | (Overwrite ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!MoveFileExW(TempPath.c_str(), FinalPath.c_str(), Flags)) {
    const DWORD Error = GetLastError();
    SetFileAttributesW(TempPath.c_str(), FILE_ATTRIBUTE_HIDDEN);
    return Error == ERROR_ALREADY_EXISTS || Error == ERROR_FILE_EXISTS ? TCommit::Exists : TCommit::Failed;
  }
  ActiveTemps.Forget(TempPath);
  return TCommit::Done;
}

void RemoveTemp(TTempFile& Temp) {
  if (Temp.Path_.empty()) return;
  Temp.Close();
  if (Temp.StillNamed()) DeleteFileW(Temp.Path_.c_str());
  ActiveTemps.Forget(Temp.Path_);
}

void RemoveActiveTemp() {
  // The console handler runs on a thread of its own: files other threads are creating at this
  // moment are waited for (a second at most) and deleted as well.
  int Waits = 0;
  ActiveTemps.DeleteAll([](const wchar_t* Path) { DeleteFileW(Path); },
                        [&Waits] {
                          Sleep(1);
                          return ++Waits < 1000;
                        });
}

}  // namespace imagefile
