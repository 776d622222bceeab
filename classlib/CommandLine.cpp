// Command-line splitting.
#include "classlib/CommandLine.h"

#include <windows.h>

std::vector<std::string> SplitCommandLine(const char* CommandLine) {
  std::vector<std::string> Arguments;
  if (!CommandLine) return Arguments;
  const auto Separates = [](char C) { return static_cast<unsigned char>(C) <= ' '; };
  const char* P = CommandLine;
  for (;;) {
    while (*P && Separates(*P)) ++P;
    if (!*P) break;
    std::string Argument;
    bool Quoted = false;
    // A quote flips Quoted and is dropped, so blanks inside quotes stay in the argument: a "b c"d
    // gives a and b cd, and "" alone gives an empty argument.
    for (; *P && (Quoted || !Separates(*P)); ++P) {
      if (*P == '"')
        Quoted = !Quoted;
      else
        Argument += *P;
    }
    Arguments.push_back(static_cast<std::string&&>(Argument));
  }
  return Arguments;
}

std::string ParamStr(size_t Index) {
  // Each call splits the whole command line again.
  std::vector<std::string> Arguments = SplitCommandLine(GetCommandLineA());
  return Index < Arguments.size() ? Arguments[Index] : std::string();
}
