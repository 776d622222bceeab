// Console check and whole writes on Windows: a console is written in UTF-16, anything else in UTF-8.
#include <io.h>
#include <windows.h>

#include <string>

#include "platform/Console.h"

namespace platform {

namespace {

HANDLE HandleOf(int Fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(Fd)); }

}  // namespace

bool IsTerminal(int Fd) {
  DWORD Mode;
  HANDLE Handle = HandleOf(Fd);
  return Handle != INVALID_HANDLE_VALUE && GetConsoleMode(Handle, &Mode) != 0;
}

bool WriteText(int Fd, std::string_view Text) {
  HANDLE Handle = HandleOf(Fd);
  if (Handle == INVALID_HANDLE_VALUE) return false;
  if (Text.empty()) return true;
  DWORD Mode, Written;
  if (GetConsoleMode(Handle, &Mode)) {
    // Windows' own conversion: bytes that are not UTF-8 show as U+FFFD rather than nothing.
    int Length = MultiByteToWideChar(CP_UTF8, 0, Text.data(), int(Text.size()), nullptr, 0);
    std::wstring Wide(size_t(Length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, Text.data(), int(Text.size()), Wide.data(), Length);
    return WriteConsoleW(Handle, Wide.data(), DWORD(Wide.size()), &Written, nullptr) != 0;
  }
  while (!Text.empty()) {
    if (!WriteFile(Handle, Text.data(), DWORD(Text.size()), &Written, nullptr) || Written == 0) return false;
    Text.remove_prefix(Written);
  }
  return true;
}

}  // namespace platform
