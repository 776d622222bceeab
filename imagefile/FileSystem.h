// The file-system steps of stamping: reading an input with the reason it cannot be read, telling
// whether two names are one file, and writing an output so that it appears whole or not at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "imagefile/ImageCheck.h"
#include "imagefile/TempName.h"
#include "platform/Path.h"

namespace imagefile {

// A path as the platform's file functions take it: UTF-8 on POSIX, UTF-16 on Windows.
using platform::TPath;
using platform::TPathView;

// Reads the whole file; on failure Why is NotFound, NotAFile (a directory, a device, a pipe), Empty
// or Unreadable.
bool ReadWholeFile(const TPath& Path, std::vector<uint8_t>& Out, TProblem& Why);

// A file's bytes mapped read-only: nothing is copied, and only the pages a decoder touches are
// read, so a large file that is no image costs no memory. Unmapped by the destructor.
class TMappedFile {
 public:
  TMappedFile() = default;
  ~TMappedFile() { Close(); }
  TMappedFile(const TMappedFile&) = delete;
  TMappedFile& operator=(const TMappedFile&) = delete;
  // Maps the file at Path; on failure Why is NotFound, NotAFile, Empty or Unreadable, as for
  // ReadWholeFile.
  bool Open(const TPath& Path, TProblem& Why);
  void Close();
  const uint8_t* Data() const { return Data_; }
  size_t Size() const { return Size_; }

 private:
  const uint8_t* Data_ = nullptr;
  size_t Size_ = 0;
};

// What makes a file itself whatever name it is reached by: device and inode, or the volume serial
// number and file index on Windows.
struct TFileId {
  uint64_t Device = 0;
  uint64_t Index = 0;
  bool operator==(const TFileId& Other) const { return Device == Other.Device && Index == Other.Index; }
};

// False when the file does not exist or cannot be asked.
bool GetFileId(const TPath& Path, TFileId& Out);
bool IsDirectory(const TPath& Path);

class TTempFile;
enum class TCommit { Done, Exists, Failed };

// Creates a new, empty temporary file with a unique hidden name in FinalPath's directory, named
// with this process as its owner (TempName.h), and remembers it so that RemoveActiveTemp can delete
// it if the process is interrupted. The thread that creates it commits or removes it (each thread
// forgets only its own). Temp is then open on it.
bool CreateTempBeside(const TPath& FinalPath, TTempFile& Temp);

// Replaces the temporary file's contents with Data, through the descriptor its creation opened,
// flushes them to the disk and checks that the file now holds Size bytes: false on any failure
// (also once the file is removed), and Why (when given) NoSpace for a full disk, CannotWrite for
// anything else.
bool WriteDurably(TTempFile& Temp, const uint8_t* Data, size_t Size, TProblem* Why = nullptr);

// Gives the temporary file its final name: without Overwrite never replacing an existing file, even
// one created a moment before by another process (Exists). The file gets the permissions of a new
// file under the umask. Failed when its name no longer leads to the file created (something else
// was put there, which is left as it is). On Done the temporary file is forgotten and closed;
// otherwise it is still there.
TCommit CommitTemp(TTempFile& Temp, const TPath& FinalPath, bool Overwrite);

// Deletes the temporary file when its name still leads to it (never what was put in its place),
// closes and forgets it.
void RemoveTemp(TTempFile& Temp);

// A temporary file of ours: its name, what makes it itself, and the descriptor (a handle on Windows)
// its exclusive creation returned, held until it is committed or removed. It is written through
// that descriptor only, never opened again by name: in a shared folder a symbolic link could have
// been put in its place meanwhile, and opening that would write into whatever the link names. The
// descriptor held, no other file can take its identity, by which its name is checked. Closes the
// descriptor when it goes; the file stays until committed or removed.
class TTempFile {
 public:
  TTempFile() = default;
  ~TTempFile() { Close(); }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;
  // Empty until created.
  const TPath& Path() const { return Path_; }

 private:
  friend bool CreateTempBeside(const TPath& FinalPath, TTempFile& Temp);
  friend bool WriteDurably(TTempFile& Temp, const uint8_t* Data, size_t Size, TProblem* Why);
  friend TCommit CommitTemp(TTempFile& Temp, const TPath& FinalPath, bool Overwrite);
  friend void RemoveTemp(TTempFile& Temp);
  // Closes the descriptor; false when closing reports an error (NFS reports write errors there).
  bool Close();
  // Whether Path_ still leads to the file created (itself, not a link to another).
  bool StillNamed() const;

  TPath Path_;
  TFileId Id_;
#ifdef _WIN32
  void* Handle_ = reinterpret_cast<void*>(intptr_t(-1));  // INVALID_HANDLE_VALUE
#else
  int Fd_ = -1;
#endif
};

// The owner this process writes into its temporary files' names (a forked child is an owner of
// its own).
TTempOwner CurrentTempOwner();

// Removes from FinalPath's directory the temporary files that runs killed outright (kill -9, the
// OOM killer, a power cut) left: names of our pattern exactly, regular files, whose owner is of
// this host and gone (no process has its id, or one has with another start time). A live
// process's files, a file of another host's and anything else are left alone. Reads the directory
// once; returns how many it removed.
size_t RemoveDeadTempsBeside(const TPath& FinalPath);

#ifndef _WIN32
// Removes the temporary file beside FinalPath of the process ProcessId, which has ended but is not
// yet reaped (its id and start time still name it): what a batch's worker that died left.
void RemoveTempOf(const TPath& FinalPath, uint64_t ProcessId);
#endif

// Deletes every temporary file not yet committed or removed; none can be created after it. For
// interrupt handlers that then end the process: async-signal-safe natively; on Windows, from the
// console control handler's own thread, it also deletes the files being created at that moment.
void RemoveActiveTemp();

}  // namespace imagefile
