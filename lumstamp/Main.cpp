// lumstamp's entry point: the command line as UTF-8 arguments (from UTF-16 on Windows).
#include <string>
#include <vector>

#include "lumstamp/Program.h"
#include "lumstamp/Text.h"

#ifdef _WIN32

int wmain(int Count, wchar_t** Args) {
  std::vector<std::string> Utf8;
  for (int I = 1; I < Count; ++I) {
    std::wstring_view Arg(Args[I]);
    Utf8.push_back(lumstamp::Utf16ToUtf8(Arg.data(), Arg.size()));
  }
  return lumstamp::RunProgram(Utf8);
}

#else

int main(int Count, char** Args) { return lumstamp::RunProgram(std::vector<std::string>(Args + 1, Args + Count)); }

#endif
