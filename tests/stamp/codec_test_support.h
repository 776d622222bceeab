// What the codec tests share: a scratch directory for fixtures made with outside tools, and the
// process's stderr caught around a call (the libraries must print nothing).
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "imagefile/codec/Codec.h"

namespace imagefile {
inline void PrintTo(const TCodecResult& Result, std::ostream* Out) {
  *Out << ProblemText(Result.Problem) << (Result.Detail.empty() ? "" : ": ") << Result.Detail;
}
}  // namespace imagefile

namespace codec_test {

using TBytes = std::vector<uint8_t>;

class TScratchDir {
 public:
  TScratchDir() {
    char Pattern[] = "/tmp/codec_test_XXXXXX";
    Path = mkdtemp(Pattern);
  }
  ~TScratchDir() { std::system(("rm -rf '" + Path + "'").c_str()); }
  std::string File(const std::string& Name) const { return Path + "/" + Name; }
  std::string Path;
};

inline TBytes ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(In), {});
}

inline void WriteFile(const std::string& Path, const TBytes& Data) {
  std::ofstream Out(Path, std::ios::binary);
  Out.write(reinterpret_cast<const char*>(Data.data()), std::streamsize(Data.size()));
}

// Runs a shell command; true when it exits 0.
inline bool RunCommand(const std::string& Command) { return std::system((Command + " 2>/dev/null").c_str()) == 0; }

// Calls Call() with fd 2 sent to a file, and returns what was written there.
template <class TCall>
std::string StderrOf(TCall&& Call) {
  TScratchDir Dir;
  const std::string Path = Dir.File("stderr");
  std::fflush(stderr);
  const int Saved = dup(2);
  const int Catch = open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(Catch, 2);
  close(Catch);
  Call();
  std::fflush(stderr);
  dup2(Saved, 2);
  close(Saved);
  const TBytes Text = ReadFile(Path);
  return std::string(Text.begin(), Text.end());
}

// A pixel of a decoded buffer, as B, G, R(, A).
inline std::vector<int> PixelAt(const imagefile::TPixelBuffer& Pixels, uint32_t X, uint32_t Y) {
  const uint8_t* P = Pixels.Row(Y) + X * Pixels.Channels();
  return std::vector<int>(P, P + Pixels.Channels());
}

}  // namespace codec_test
