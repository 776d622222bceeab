// lumstamp's entry point: the command line as UTF-8 arguments, then the program.
#include <cstdio>
#include <cstring>
#include <string>

#include "lumstamp/GdiplusSession.h"

namespace {

int Run(int Count, char** Args) {
  for (int I = 1; I < Count; ++I) {
    if (std::strcmp(Args[I], "--version") == 0) {
      lumstamp::TGdiplusSession Gdiplus;
      std::printf("Lumeno v1.0\nGDI+: %s\n", lumstamp::DescribeGdiplus().c_str());
      return 0;
    }
  }
  std::fprintf(stderr, "lumstamp: only --version works in this build\n");
  return 2;
}

}  // namespace

int main(int Count, char** Args) { return Run(Count, Args); }
