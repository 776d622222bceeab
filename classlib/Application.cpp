// The application window, the message loop and Tab-key navigation.
#include "classlib/Application.h"

#include <vector>

namespace {
std::vector<HWND>& NavigatedForms() {
  static std::vector<HWND> Forms;
  return Forms;
}

// The form with Tab navigation that Wnd belongs to, or null.
HWND NavigatedFormOf(HWND Wnd) {
  for (HWND Form : NavigatedForms())
    if (Wnd == Form || IsChild(Form, Wnd)) return Form;
  return nullptr;
}

bool IsTabKey(const MSG& Msg) {
  return Msg.message == WM_KEYDOWN && Msg.wParam == VK_TAB && !(GetKeyState(VK_CONTROL) & 0x8000) &&
         !(GetKeyState(VK_MENU) & 0x8000);
}

// Handles the keys the class library takes before the focused control does.
bool PreTranslate(const MSG& Msg) {
  if (!IsTabKey(Msg)) return false;
  HWND Form = NavigatedFormOf(Msg.hwnd);
  if (!Form) return false;
  MoveFocusByTab(Form, (GetKeyState(VK_SHIFT) & 0x8000) != 0);
  return true;
}

void Dispatch(MSG& Msg) {
  if (PreTranslate(Msg)) return;
  TranslateMessage(&Msg);
  DispatchMessageA(&Msg);
}
}  // namespace

bool TApplicationWindow::Create(const char* Caption) {
  const char* Class = RegisterOwnClass("LumenoApplication", 0);
  return CreateWnd(0, Class, Caption, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS, 0,
                   0, 0, 0, nullptr, nullptr);
}

LRESULT TApplicationWindow::WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) {
  switch (Msg) {
    case WM_CLOSE:
      // Closing the taskbar entry closes the main window, which ends the program.
      if (MainWindow && IsWindow(MainWindow))
        SendMessageA(MainWindow, WM_CLOSE, 0, 0);
      else
        PostQuitMessage(0);
      return 0;
    case WM_SETFOCUS:
      if (MainWindow && IsWindowVisible(MainWindow) && IsWindowEnabled(MainWindow)) SetFocus(MainWindow);
      return 0;
    default:
      return DefaultProc(Msg, WParam, LParam);
  }
}

int RunMessageLoop() {
  MSG Msg;
  while (GetMessageA(&Msg, nullptr, 0, 0) > 0) Dispatch(Msg);
  return static_cast<int>(Msg.wParam);
}

bool ProcessMessages() {
  MSG Msg;
  while (PeekMessageA(&Msg, nullptr, 0, 0, PM_REMOVE)) {
    if (Msg.message == WM_QUIT) return false;
    Dispatch(Msg);
  }
  return true;
}

void EnableTabNavigation(HWND Form) {
  if (!NavigatedFormOf(Form)) NavigatedForms().push_back(Form);
}

void DisableTabNavigation(HWND Form) {
  std::vector<HWND>& Forms = NavigatedForms();
  for (size_t I = 0; I < Forms.size(); ++I)
    if (Forms[I] == Form) {
      Forms.erase(Forms.begin() + static_cast<std::ptrdiff_t>(I));
      return;
    }
}

HWND MoveFocusByTab(HWND Form, bool Backward) {
  // Tab stops in creation (Z) order: visible, enabled children with WS_TABSTOP.
  std::vector<HWND> Stops;
  for (HWND Child = GetWindow(Form, GW_CHILD); Child; Child = GetWindow(Child, GW_HWNDNEXT)) {
    const LONG_PTR Style = GetWindowLongPtrA(Child, GWL_STYLE);
    if ((Style & WS_TABSTOP) && (Style & WS_VISIBLE) && !(Style & WS_DISABLED)) Stops.push_back(Child);
  }
  if (Stops.empty()) return nullptr;
  HWND Focus = GetFocus();
  size_t Current = Stops.size();
  for (size_t I = 0; I < Stops.size(); ++I)
    if (Stops[I] == Focus || IsChild(Stops[I], Focus)) Current = I;
  size_t Next;
  if (Current == Stops.size())
    Next = Backward ? Stops.size() - 1 : 0;
  else
    Next = Backward ? (Current + Stops.size() - 1) % Stops.size() : (Current + 1) % Stops.size();
  // Keyboard use: let the controls show their focus rectangles from now on.
  SendMessageA(Form, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
  SetFocus(Stops[Next]);
  return Stops[Next];
}
