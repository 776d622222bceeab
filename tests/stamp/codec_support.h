// What the codec tests share: a scratch directory for fixtures made by the field's own tools, and
// the text a call writes to stderr (the codecs must write none).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace codec_support {

using TBytes = std::vector<uint8_t>;

// A fresh directory under /tmp, removed with everything in it when the object goes.
class TScratchDir {
 public:
  TScratchDir();
  ~TScratchDir();
  TScratchDir(const TScratchDir&) = delete;
  TScratchDir& operator=(const TScratchDir&) = delete;
  std::string Path(const std::string& Name) const { return Dir_ + "/" + Name; }

 private:
  std::string Dir_;
};

// Runs a shell command with its output discarded; true when it exits 0.
bool RunTool(const std::string& Command);
TBytes ReadFileBytes(const std::string& Path);
void WriteFileBytes(const std::string& Path, const TBytes& Data);

// Everything Call writes to file descriptor 2 (libraries write there directly, past std::cerr).
std::string CaptureStderr(const std::function<void()>& Call);

}  // namespace codec_support
