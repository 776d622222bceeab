// Test helper: posts WM_CLOSE to the top-level window with an exact title (and optional class).
// Usage: closewin TITLE [CLASS]. Exit code 0 when a window was found, 1 when none, 2 on bad usage.
#include "wintools.h"

int main() {
  std::vector<std::wstring> args = wintools::Arguments();
  if (args.empty() || args.size() > 2) {
    fputs("usage: closewin TITLE [CLASS]\n", stderr);
    return 2;
  }
  HWND hwnd = wintools::FindTopLevel(args[0], args.size() > 1 ? args[1] : std::wstring());
  if (!hwnd) return 1;
  // Posted, not sent: the program closes the way a click on the close box would, in its own loop.
  return PostMessageW(hwnd, WM_CLOSE, 0, 0) ? 0 : 1;
}
