// What the codec tests share: a scratch directory for fixtures made by the field's own tools, and
// the text a call writes to stderr (the codecs must write none).
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "imagefile/codec/Codec.h"

namespace imagefile {
// How GoogleTest shows a result: the problem in words and the library's.
inline void PrintTo(const TCodecResult& Result, std::ostream* Out) {
  *Out << ProblemText(Result.Problem) << (Result.Detail.empty() ? "" : ": ") << Result.Detail;
}
}  // namespace imagefile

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

// A pixel of a decoded buffer, as B, G, R(, A).
inline std::vector<int> PixelAt(const imagefile::TPixelBuffer& Pixels, uint32_t X, uint32_t Y) {
  const uint8_t* P = Pixels.Row(Y) + X * Pixels.Channels();
  return std::vector<int>(P, P + Pixels.Channels());
}

}  // namespace codec_support
