// An input image's bytes as lumstamp reads them: mapped (TMappedFile), or in the sanitizer build
// (LUMENO_SANITIZE) read into a heap block of exactly the file's size. AddressSanitizer cannot see
// past the end of a mapping (the last page's tail reads as zeros), but it sees past a heap block:
// a parser that reads one byte too far is reported there instead of passing unseen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "imagefile/FileSystem.h"

namespace imagefile {

#ifdef LUMENO_SANITIZE

// TMappedFile's interface over a copy on the heap.
class THeapFile {
 public:
  // Reads the file at Path whole; on failure Why is as for ReadWholeFile.
  bool Open(const TPath& Path, TProblem& Why) {
    Close();
    std::vector<uint8_t> Whole;
    if (!ReadWholeFile(Path, Whole, Why)) return false;
    // The vector's capacity may exceed its size: the copy ends where the file does.
    Data_.reset(new uint8_t[Whole.size()]);
    std::memcpy(Data_.get(), Whole.data(), Whole.size());
    Size_ = Whole.size();
    return true;
  }
  void Close() {
    Data_.reset();
    Size_ = 0;
  }
  const uint8_t* Data() const { return Data_.get(); }
  size_t Size() const { return Size_; }

 private:
  std::unique_ptr<uint8_t[]> Data_;
  size_t Size_ = 0;
};

using TInputFile = THeapFile;

#else

using TInputFile = TMappedFile;

#endif

}  // namespace imagefile
