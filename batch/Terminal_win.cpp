// Console check and whole writes on Windows: a console is written in UTF-16, anything else in UTF-8.
#include <io.h>
#include <windows.h>

#include <string>

#include "batch/Reporter.h"

namespace batch {

namespace {

HANDLE HandleOf(int Fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(Fd)); }

}  // namespace

bool IsTerminal(int Fd) {
  DWORD Mode;
  HANDLE Handle = HandleOf(Fd);
  // The descriptor is a console exactly when GetConsoleMode succeeds on its handle.
  return Handle != INVALID_HANDLE_VALUE && GetConsoleMode(Handle, &Mode) != 0;
}

void WriteText(int Fd, std::string_view Text) {
  HANDLE Handle = HandleOf(Fd);
  if (Handle == INVALID_HANDLE_VALUE || Text.empty()) return;
  DWORD Mode, Written;
  // For a console, the text is converted to UTF-16 in two steps: the first call only measures the
  // length, and the second fills Wide. The result is written with one WriteConsoleW call.
  if (GetConsoleMode(Handle, &Mode)) {
    int Length = MultiByteToWideChar(CP_UTF8, 0, Text.data(), int(Text.size()), nullptr, 0);
    std::wstring Wide(size_t(Length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, Text.data(), int(Text.size()), Wide.data(), Length);
    WriteConsoleW(Handle, Wide.data(), DWORD(Wide.size()), &Written, nullptr);
    return;
  }
  // Other handles may take part of the text, so writing repeats on the rest. It stops on an error
  // or when nothing was written.
  while (!Text.empty()) {
    if (!WriteFile(Handle, Text.data(), DWORD(Text.size()), &Written, nullptr) || Written == 0) return;
    Text.remove_prefix(Written);
  }
}

}  // namespace batch
