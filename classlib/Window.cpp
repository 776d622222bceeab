// Window creation, subclass-based dispatch and notification reflection.
#include "classlib/Window.h"

#include <commctrl.h>

#include "classlib/Check.h"

namespace {
// The window being created: messages a parent gets about a child before CreateWindowEx
// returns (WM_MEASUREITEM of an owner-drawn list) are reflected to it.
TWindow* Creating = nullptr;
constexpr UINT_PTR SubclassId = 1;
// Marks the windows that have an object of ours attached (GWLP_USERDATA alone could be
// anyone's).
constexpr const char* ObjectProperty = "LumenoWindowObject";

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
  SetPropA(Wnd, ObjectProperty, this);
  SetWindowSubclass(Wnd, SubclassProc, SubclassId, reinterpret_cast<DWORD_PTR>(this));
  return true;
}

TWindow* TWindow::FromHandle(HWND Wnd) {
  if (!Wnd) return nullptr;
  return static_cast<TWindow*>(GetPropA(Wnd, ObjectProperty));
}

LRESULT TWindow::WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) {
  return DefaultProc(Msg, WParam, LParam);
}

LRESULT TWindow::DefaultProc(UINT Msg, WPARAM WParam, LPARAM LParam) {
  return DefSubclassProc(Wnd_, Msg, WParam, LParam);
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

LRESULT CALLBACK TWindow::SubclassProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam, UINT_PTR,
                                       DWORD_PTR RefData) {
  auto* Self = reinterpret_cast<TWindow*>(RefData);
  if (Msg == WM_NCDESTROY) {
    RemoveWindowSubclass(Wnd, SubclassProc, SubclassId);
    RemovePropA(Wnd, ObjectProperty);
    LRESULT Result = DefSubclassProc(Wnd, Msg, WParam, LParam);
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
