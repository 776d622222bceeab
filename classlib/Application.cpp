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

struct TCtrlShortcut {
  HWND Form;
  UINT Key;
  void (*Handler)(void* Context);
  void* Context;
};

std::vector<TCtrlShortcut>& CtrlShortcuts() {
  static std::vector<TCtrlShortcut> Shortcuts;
  return Shortcuts;
}

bool RunCtrlShortcut(const MSG& Msg) {
  if (Msg.message != WM_KEYDOWN || !(GetKeyState(VK_CONTROL) & 0x8000) || (GetKeyState(VK_SHIFT) & 0x8000) ||
      (GetKeyState(VK_MENU) & 0x8000))
    return false;
  for (const TCtrlShortcut& Shortcut : CtrlShortcuts())
    if (Shortcut.Key == Msg.wParam && (Msg.hwnd == Shortcut.Form || IsChild(Shortcut.Form, Msg.hwnd))) {
      Shortcut.Handler(Shortcut.Context);
      return true;
    }
  return false;
}

// Handles the keys the class library takes before the focused control does.
bool PreTranslate(const MSG& Msg) {
  if (RunCtrlShortcut(Msg)) return true;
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

void TApplicationWindow::Minimize() {
  if (!Wnd() || Minimizing_ || IsIconic(Wnd())) return;
  Minimizing_ = true;
  // Hiding the main window deactivates it, and it remembers its focused control then.
  if (MainWindow && IsWindowVisible(MainWindow)) {
    MainHidden_ = true;
    ShowWindow(MainWindow, SW_HIDE);
  }
  ShowWindow(Wnd(), SW_MINIMIZE);
  // A minimised program is not the active one, so that activating its taskbar entry
  // restores it. Windows passes the activation on by itself; where no other window takes
  // it (Wine with no other program), give it up.
  if (GetActiveWindow() == Wnd()) SetActiveWindow(nullptr);
  Minimizing_ = false;
}

void TApplicationWindow::Restore() {
  if (!Wnd()) return;
  // Restoring sends WM_SIZE, which shows the main window; a program that is not
  // minimised only needs its main window brought forward.
  if (IsIconic(Wnd()))
    ShowWindow(Wnd(), SW_RESTORE);
  else
    ShowMainWindow();
}

void TApplicationWindow::ShowMainWindow() {
  if (!MainWindow || !IsWindow(MainWindow)) return;
  if (MainHidden_) {
    MainHidden_ = false;
    // SW_SHOW keeps the place, the size and the maximised state the window was hidden with.
    ShowWindow(MainWindow, SW_SHOW);
  }
  if (IsWindowVisible(MainWindow)) SetForegroundWindow(MainWindow);
}

LRESULT TApplicationWindow::WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) {
  switch (Msg) {
    case WM_SYSCOMMAND:
      // From the taskbar button and its menu.
      switch (WParam & 0xFFF0) {
        case SC_MINIMIZE:
          Minimize();
          return 0;
        case SC_RESTORE:
          Restore();
          return 0;
        default:
          return DefaultProc(Msg, WParam, LParam);
      }
    case WM_SIZE:
      if (WParam != SIZE_MINIMIZED && MainHidden_ && !Minimizing_) ShowMainWindow();
      return DefaultProc(Msg, WParam, LParam);
    case WM_ACTIVATE:
      // Activating the minimised taskbar entry restores the program; posted, so that the
      // activation completes first.
      if (LOWORD(WParam) != WA_INACTIVE && IsIconic(Wnd()) && !Minimizing_)
        PostMessageA(Wnd(), WM_SYSCOMMAND, SC_RESTORE, 0);
      return DefaultProc(Msg, WParam, LParam);
    case WM_CLOSE:
      // Closing the taskbar entry closes the main window, which ends the program.
      if (MainWindow && IsWindow(MainWindow))
        SendMessageA(MainWindow, WM_CLOSE, 0, 0);
      else
        PostQuitMessage(0);
      return 0;
    case WM_SETFOCUS:
      // The activation passes on to the main window, which gives the focus to its control
      // (SetFocus on the main window would take it from that control again).
      if (!MainHidden_ && MainWindow && IsWindowVisible(MainWindow) && IsWindowEnabled(MainWindow))
        SetActiveWindow(MainWindow);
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

void AddCtrlShortcut(HWND Form, UINT Key, void (*Handler)(void* Context), void* Context) {
  CtrlShortcuts().push_back({Form, Key, Handler, Context});
}

void RemoveCtrlShortcuts(void* Context) {
  std::vector<TCtrlShortcut>& Shortcuts = CtrlShortcuts();
  for (size_t I = Shortcuts.size(); I-- > 0;)
    if (Shortcuts[I].Context == Context) Shortcuts.erase(Shortcuts.begin() + static_cast<std::ptrdiff_t>(I));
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

namespace {
bool IsTabStop(HWND Wnd) {
  const LONG_PTR Style = GetWindowLongPtrA(Wnd, GWL_STYLE);
  return (Style & WS_TABSTOP) && (Style & WS_VISIBLE) && !(Style & WS_DISABLED);
}

// The direct child of Form that is or holds Wnd, or null.
HWND ChildOfFormHolding(HWND Form, HWND Wnd) {
  if (!Wnd || !IsChild(Form, Wnd)) return nullptr;
  while (GetParent(Wnd) != Form) Wnd = GetParent(Wnd);
  return Wnd;
}
}  // namespace

HWND MoveFocusByTab(HWND Form, bool Backward) {
  // As the dialog manager does: from the control that holds the focus, tab stop or not,
  // walk the children in creation (Z) order to the next (or previous) tab stop, wrapping
  // around. From the form itself, or from outside it, the walk starts at an end.
  HWND First = GetWindow(Form, GW_CHILD);
  if (!First) return nullptr;
  HWND Last = GetWindow(First, GW_HWNDLAST);
  const UINT Step = Backward ? GW_HWNDPREV : GW_HWNDNEXT;
  HWND Start = ChildOfFormHolding(Form, GetFocus());
  HWND Next = nullptr;
  HWND Candidate = Start ? GetWindow(Start, Step) : nullptr;
  for (HWND Wrapped = Backward ? Last : First;; Candidate = GetWindow(Candidate, Step)) {
    if (!Candidate) {
      // Past an end: once round to the other end; a second time means there is no stop.
      if (!Wrapped) break;
      Candidate = Wrapped;
      Wrapped = nullptr;
    }
    if (IsTabStop(Candidate)) {
      Next = Candidate;
      break;
    }
    if (Candidate == Start) break;
  }
  if (!Next) return nullptr;
  // Keyboard use: let the controls show their focus rectangles from now on.
  SendMessageA(Form, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
  SetFocus(Next);
  return Next;
}
