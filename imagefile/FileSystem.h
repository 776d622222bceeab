// The file-system steps of stamping: reading an input with the reason it cannot be read, telling
// whether two names are one file, and writing an output so that it appears whole or not at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "imagefile/ImageCheck.h"

namespace imagefile {

// A path as the platform's file functions take it: UTF-8 on POSIX, UTF-16 on Windows.
#ifdef _WIN32
using TPath = std::wstring;
#else
using TPath = std::string;
#endif
using TPathView = std::basic_string_view<TPath::value_type>;

// Reads the whole file; on failure Why is NotFound, NotAFile (a directory, a device, a pipe), Empty
// or Unreadable.
bool ReadWholeFile(const TPath& Path, std::vector<uint8_t>& Out, TProblem& Why);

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

// Creates a new, empty temporary file with a unique hidden name in FinalPath's directory, and
// remembers it so that RemoveActiveTemp can delete it if the process is interrupted.
bool CreateTempBeside(const TPath& FinalPath, TPath& TempPath);

// Replaces the temporary file's contents with Data, flushes them to the disk and checks that the
// file now holds Size bytes: false on any failure, and Why (when given) NoSpace for a full disk,
// CannotWrite for anything else.
bool WriteDurably(const TPath& TempPath, const uint8_t* Data, size_t Size, TProblem* Why = nullptr);

enum class TCommit { Done, Exists, Failed };

// Gives the temporary file its final name: without Overwrite never replacing an existing file, even
// one created a moment before by another process (Exists). The file gets the permissions of a new
// file under the umask. On Done the temporary file is forgotten; otherwise it is still there.
TCommit CommitTemp(const TPath& TempPath, const TPath& FinalPath, bool Overwrite);

// Deletes the temporary file and forgets it.
void RemoveTemp(const TPath& TempPath);

// Deletes every temporary file not yet committed or removed. Async-signal-safe (and safe from
// another thread, as a Windows console control handler runs): for interrupt handlers that then exit.
void RemoveActiveTemp();

}  // namespace imagefile
