// A bare Win32 window program: Wine's own cost of starting a process that shows one empty
// window, which the benchmark prints beside the programs' start-up times. Not shipped.
#include <windows.h>

static LRESULT CALLBACK BareProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcA(Wnd, Msg, WParam, LParam);
}

int WINAPI WinMain(HINSTANCE Instance, HINSTANCE, LPSTR, int) {
  WNDCLASSA Class = {};
  Class.lpfnWndProc = BareProc;
  Class.hInstance = Instance;
  Class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  Class.lpszClassName = "BareWindow";
  RegisterClassA(&Class);
  HWND Wnd = CreateWindowExA(0, "BareWindow", "bare", WS_OVERLAPPEDWINDOW, 0, 0, 858, 614, nullptr, nullptr,
                             Instance, nullptr);
  ShowWindow(Wnd, SW_SHOWNORMAL);
  UpdateWindow(Wnd);
  MSG Msg;
  while (GetMessageA(&Msg, nullptr, 0, 0) > 0) DispatchMessageA(&Msg);
  return 0;
}
