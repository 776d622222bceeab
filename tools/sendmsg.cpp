// Sends one message to a top-level window found by class and title, or makes it the foreground
// window, as a taskbar does with a program's button:
//   sendmsg CLASS TITLE MESSAGE WPARAM LPARAM   (numbers in decimal or 0x hexadecimal)
//   sendmsg --activate CLASS TITLE
// Exits 0 when the window was found (whatever the window did with the message), 1 otherwise.
#include <windows.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--activate") == 0) {
    HWND Wnd = FindWindowA(argv[2], argv[3]);
    if (!Wnd) return 1;
    SetForegroundWindow(Wnd);
    return 0;
  }
  if (argc != 6) return 2;
  HWND Wnd = FindWindowA(argv[1], argv[2]);
  if (!Wnd) return 1;
  const UINT Message = static_cast<UINT>(std::strtoul(argv[3], nullptr, 0));
  const WPARAM WParam = static_cast<WPARAM>(std::strtoull(argv[4], nullptr, 0));
  const LPARAM LParam = static_cast<LPARAM>(std::strtoll(argv[5], nullptr, 0));
  DWORD_PTR Result = 0;
  // The receiver may end its process inside the handler: do not wait for ever.
  SendMessageTimeoutA(Wnd, Message, WParam, LParam, SMTO_ABORTIFHUNG, 5000, &Result);
  return 0;
}
