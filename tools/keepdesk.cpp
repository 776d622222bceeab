// Test helper: keeps a Wine session's desktop process up until the session's display goes away.
// Wine starts its desktop process (explorer) for the first program that needs one, and that
// process inherits the program's output; a test runner reading a test's output through a pipe
// would then wait for the desktop to end. Started first, with its output going nowhere, this
// tool makes the desktop and, as a running program, keeps Wine from ending it between tests.
#include <windows.h>

int main() {
  // A window ties this process to the X display: Wine ends the process when the display closes,
  // so a session whose Xvfb was killed does not leave it behind.
  HWND hwnd = CreateWindowExW(0, L"STATIC", L"keepdesk", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  GetSystemMetrics(SM_CXSCREEN);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  DestroyWindow(hwnd);
  return 0;
}
