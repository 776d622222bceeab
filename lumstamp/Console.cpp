// Printing whole lines, so that lines of several processes never mix.
#include "lumstamp/Console.h"

#include "lumstamp/Text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace lumstamp {

void PrintLine(FILE* Stream, const std::string& Line) {
  const std::string Whole = Line + "\n";
  std::fflush(Stream);
#ifdef _WIN32
  const HANDLE Handle = GetStdHandle(Stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD Mode = 0;
  if (GetConsoleMode(Handle, &Mode)) {
    TText16 Wide;
    if (!Utf8ToUtf16(Whole, Wide)) return;
    DWORD Written = 0;
    WriteConsoleW(Handle, Wide.c_str(), static_cast<DWORD>(Wide.size()), &Written, nullptr);
    return;
  }
#endif
  // One write: a line from one process stays whole beside other processes' lines.
  std::fwrite(Whole.data(), 1, Whole.size(), Stream);
  std::fflush(Stream);
}

}  // namespace lumstamp
