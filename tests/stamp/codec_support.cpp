// The codec tests' scratch directories, tool runs and stderr capture.
#include "tests/stamp/codec_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace codec_support {

// mkdtemp replaces the XXXXXX in the local array; Dir_ keeps a copy of the resulting name.
TScratchDir::TScratchDir() {
  char Pattern[] = "/tmp/codec_test_XXXXXX";
  Dir_ = mkdtemp(Pattern);
}

// The path is single-quoted for the shell, and everything under it is removed.
TScratchDir::~TScratchDir() { std::system(("rm -rf '" + Dir_ + "'").c_str()); }

bool RunTool(const std::string& Command) { return std::system((Command + " >/dev/null 2>&1").c_str()) == 0; }

// A file that cannot be opened yields an empty TBytes, since both iterators are then at end.
TBytes ReadFileBytes(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& Path, const TBytes& Data) {
  std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(Data.data()), std::streamsize(Data.size()));
}

std::string CaptureStderr(const std::function<void()>& Call) {
  // Flushes first, so text buffered before the call does not land in the capture.
  std::fflush(stderr);
  FILE* Capture = std::tmpfile();
  const int Saved = dup(2);
  dup2(fileno(Capture), 2);
  Call();
  // Flushes again before fd 2 is restored, so stdio text buffered during Call still goes into the
  // file. Then the file is rewound and read back whole.
  std::fflush(stderr);
  dup2(Saved, 2);
  close(Saved);
  std::string Text;
  std::rewind(Capture);
  for (int C; (C = std::fgetc(Capture)) != EOF;) Text += char(C);
  std::fclose(Capture);
  return Text;
}

}  // namespace codec_support
