// Window creation, subclass-based dispatch and notification reflection.
#include "classlib/Window.h"

#include "classlib/Check.h"

namespace {
// The window being created: messages a parent gets about a child before CreateWindowEx
// returns (WM_MEASUREITEM of an owner-drawn list) are reflected to it.
TWindow* Creating = nullptr;

[[maybe_unused]] bool HasClass(HWND Wnd, const char* ClassName) {
  char Actual[256] = {};
  GetClassNameA(Wnd, Actual, sizeof Actual);
  return lstrcmpiA(Actual, ClassName) == 0;
}
}  // namespace

TWindow::~TWindow() { DestroyWnd(); }

void TWindow::DestroyWnd() {
  if (Wnd_) DestroyWindow(Wnd_);  // WM_NCDESTROY clears Wnd_
}

const char* TWindow::RegisterOwnClass(const char* Name, UINT ClassStyle) {
  WNDCLASSEXA Class = {};
  Class.cbSize = sizeof Class;
  HINSTANCE Instance = GetModuleHandleA(nullptr);
  if (GetClassInfoExA(Instance, Name, &Class)) return Name;
  Class.cbSize = sizeof Class;
  Class.style = ClassStyle;
  Class.lpfnWndProc = DefWindowProcA;
  Class.hInstance = Instance;
  Class.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  Class.lpszClassName = Name;
  RegisterClassExA(&Class);
  return Name;
}

bool TWindow::CreateWnd(DWORD ExStyle, const char* ClassName, const char* Text, DWORD Style, int X,
                        int Y, int Width, int Height, HWND Parent, HMENU MenuOrId) {
  if (Wnd_) {
    LUM_CHECK(HasClass(Wnd_, ClassName), "an object has one window: it cannot be created again with another class");
    return true;
  }
  TWindow* Outer = Creating;
  Creating = this;
  HWND Wnd = CreateWindowExA(ExStyle, ClassName, Text, Style, X, Y, Width, Height, Parent, MenuOrId,
                             GetModuleHandleA(nullptr), nullptr);
  Creating = Outer;
  if (!Wnd) return false;
  Wnd_ = Wnd;
  // The object rides in the window's user data and the class's procedure is kept here: both
  // are read in-process, where a window property or comctl32's subclass list (a property
  // too) costs Wine a round trip to its server on every message.
  SetWindowLongPtrA(Wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ClassProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(Wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TWindow::ObjectProc)));
  return true;
}

TWindow* TWindow::FromHandle(HWND Wnd) {
  // The user data is ours only on a window that runs our procedure.
  if (!Wnd || GetWindowLongPtrA(Wnd, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&TWindow::ObjectProc))
    return nullptr;
  return reinterpret_cast<TWindow*>(GetWindowLongPtrA(Wnd, GWLP_USERDATA));
}

LRESULT TWindow::WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) {
  return DefaultProc(Msg, WParam, LParam);
}

LRESULT TWindow::DefaultProc(UINT Msg, WPARAM WParam, LPARAM LParam) {
  return CallWindowProcA(ClassProc_, Wnd_, Msg, WParam, LParam);
}

bool TWindow::OnReflect(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

bool TWindow::ReflectToChild(HWND Parent, UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) {
  HWND Child = nullptr;
  switch (Msg) {
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
      Child = reinterpret_cast<HWND>(LParam);
      break;
    case WM_NOTIFY:
      Child = reinterpret_cast<NMHDR*>(LParam)->hwndFrom;
      break;
    case WM_DRAWITEM: {
      auto* Item = reinterpret_cast<DRAWITEMSTRUCT*>(LParam);
      if (Item->CtlType != ODT_MENU) Child = Item->hwndItem;
      break;
    }
    case WM_MEASUREITEM: {
      auto* Item = reinterpret_cast<MEASUREITEMSTRUCT*>(LParam);
      if (Item->CtlType == ODT_MENU) return false;
      Child = GetDlgItem(Parent, static_cast<int>(Item->CtlID));
      TWindow* Target = FromHandle(Child);
      if (!Target) Target = Creating;
      return Target && Target->OnReflect(Msg, WParam, LParam, Result);
    }
    default:
      return false;
  }
  if (!Child || GetParent(Child) != Parent) return false;
  TWindow* Target = FromHandle(Child);
  return Target && Target->OnReflect(Msg, WParam, LParam, Result);
}

LRESULT CALLBACK TWindow::ObjectProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  auto* Self = reinterpret_cast<TWindow*>(GetWindowLongPtrA(Wnd, GWLP_USERDATA));
  if (Msg == WM_NCDESTROY) {
    SetWindowLongPtrA(Wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Self->ClassProc_));
    SetWindowLongPtrA(Wnd, GWLP_USERDATA, 0);
    LRESULT Result = CallWindowProcA(Self->ClassProc_, Wnd, Msg, WParam, LParam);
    Self->Wnd_ = nullptr;
    Self->OnWindowGone();
    return Result;
  }
  LRESULT Reflected = 0;
  if (ReflectToChild(Wnd, Msg, WParam, LParam, Reflected)) return Reflected;
  return Self->WndProc(Msg, WParam, LParam);
}

namespace {
BOOL CALLBACK InvalidateOne(HWND Wnd, LPARAM) {
  InvalidateRect(Wnd, nullptr, TRUE);
  return TRUE;
}
}  // namespace

void InvalidateWithChildren(HWND Wnd) {
  if (!Wnd) return;
  InvalidateRect(Wnd, nullptr, TRUE);
  EnumChildWindows(Wnd, InvalidateOne, 0);  // every descendant, not only direct children
}
