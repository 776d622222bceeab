// Reading a list file or standard input whole, before any work starts.
#include "batch/ListFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace batch {

bool ReadListFile(const platform::TPath& File, std::string& Content, std::string& Error) {
  Content.clear();
  // A name that is exactly "-" means standard input.
  bool Standard = File.size() == 1 && File[0] == platform::TPathChar('-');
  FILE* Stream = nullptr;
  if (Standard) {
    Stream = stdin;
#ifdef _WIN32
    // Text mode would stop at a Ctrl+Z byte.
    _setmode(_fileno(stdin), _O_BINARY);
#endif
  } else {
#ifdef _WIN32
    Stream = _wfopen(File.c_str(), L"rb");
#else
    Stream = std::fopen(File.c_str(), "rb");
#endif
  }
  if (!Stream) {
    // errno is still the one set by the failed open.
    Error = std::strerror(errno);
    return false;
  }
  char Buffer[65536];
  size_t Got;
  while ((Got = std::fread(Buffer, 1, sizeof Buffer, Stream)) > 0) Content.append(Buffer, Got);
  bool Failed = std::ferror(Stream) != 0;
  // errno is saved before fclose, which could change it.
  int Reason = errno;
  // Standard input is not closed, since this function did not open it.
  if (!Standard) std::fclose(Stream);
  if (Failed) {
    Error = std::strerror(Reason);
    return false;
  }
  return true;
}

size_t FirstLineWithNul(std::string_view Content) {
  const size_t Nul = Content.find('\0');
  if (Nul == std::string_view::npos) return 0;
  // The line number is one more than the newlines before the first NUL. Example: "a\nb\0c" has one
  // newline before the NUL, so the result is 2.
  return 1 + size_t(std::count(Content.begin(), Content.begin() + std::ptrdiff_t(Nul), '\n'));
}

}  // namespace batch
