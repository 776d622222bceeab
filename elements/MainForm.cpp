// The main form element.
#include "elements/MainForm.h"

#include "classlib/Check.h"

namespace {
constexpr DWORD BorderStyleSizeable = WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
}  // namespace

TMainForm::TMainForm() : TWinElement(nullptr) {
  elements::RegisterStartupMember<&TMainForm::ShowOnStart>(this);
}

TMainForm::~TMainForm() {
  elements::UnregisterStartup(this);
  DisableTabNavigation(Wnd());
  DestroyWnd();
  App_.DestroyWnd();
  if (Icon_) DestroyIcon(Icon_);
}

void TMainForm::CreateWindows() {
  if (!App_.Wnd()) App_.Create(Caption_.c_str());
  if (Wnd()) return;
  const char* Class = RegisterOwnClass("LumenoForm", CS_DBLCLKS);
  // Hidden until the start-up step; owned by the application window, so the application
  // window alone carries the taskbar button.
  CreateWnd(0, Class, Caption_.c_str(), WS_OVERLAPPED | WS_SYSMENU | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, Left,
            Top, Width, Height, App_.Wnd(), nullptr);
  App_.MainWindow = Wnd();
}

void TMainForm::SetCaption(const char* Caption) {
  Caption_ = Caption;
  if (Wnd()) SetWindowTextA(Wnd(), Caption);
  if (App_.Wnd()) SetWindowTextA(App_.Wnd(), Caption);
}

void TMainForm::SetBorderStyle(int Style) {
  BorderStyle_ = Style;
  CreateWindows();
  LONG_PTR WindowStyle = GetWindowLongPtrA(Wnd(), GWL_STYLE) & ~static_cast<LONG_PTR>(BorderStyleSizeable);
  if (Style == 2) WindowStyle |= BorderStyleSizeable;
  SetWindowLongPtrA(Wnd(), GWL_STYLE, WindowStyle);
  SetWindowLongPtrA(Wnd(), GWL_EXSTYLE, 0);
  SetWindowPos(Wnd(), nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TMainForm::SetIcon(const char* ResourceName) {
  CreateWindows();
  HICON Icon = static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), ResourceName, IMAGE_ICON,
                                             GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
  if (!Icon) return;  // keep the current icon when the resource cannot be loaded
  SendMessageA(Wnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(Icon));
  SendMessageA(App_.Wnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(Icon));
  if (Icon_) DestroyIcon(Icon_);  // the icon it replaces
  Icon_ = Icon;
}

void TMainForm::SetTaskbarMode(int) {}  // the application window keeps its taskbar button

void TMainForm::Init() {
  CreateWindows();
  if (!Color) Color = clBtnFace;
  // Generic window settings, applied while the window stays hidden.
  SetWindowPos(Wnd(), nullptr, Left, Top, Width, Height, SWP_NOZORDER | SWP_NOACTIVATE);
  ApplyFont();
  EnableWindow(Wnd(), Enabled);
  if (AlphaBlend != 255) {
    SetWindowLongPtrA(Wnd(), GWL_EXSTYLE, GetWindowLongPtrA(Wnd(), GWL_EXSTYLE) | WS_EX_LAYERED);
    SetLayeredWindowAttributes(Wnd(), 0, AlphaBlend, LWA_ALPHA);
  }
  // Position step. Integer division of the signed difference rounds toward zero.
  if (Position == poScreenCenter) {
    Left = (GetSystemMetrics(SM_CXSCREEN) - Width) / 2;
    Top = (GetSystemMetrics(SM_CYSCREEN) - Height) / 2;
    SetWindowPos(Wnd(), nullptr, Left, Top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void TMainForm::Start() {
  LUM_CHECK(!Started_, "the start-up step runs the start-up list once");
  Started_ = true;
  if (App_.Wnd() && Visible) ShowWindow(App_.Wnd(), SW_SHOWNOACTIVATE);
  elements::SetDeliveryOn(true);
  elements::RunStartupList();
}

void TMainForm::ShowOnStart() {
  if (!Visible || !Wnd()) return;
  // No UpdateWindow here: the first paint comes from the message loop, once every
  // start-up entry (the watermark's path style among them) has run.
  ShowWindow(Wnd(), WindowState == 2 ? SW_SHOWMAXIMIZED : WindowState == 1 ? SW_SHOWMINIMIZED : SW_SHOWNORMAL);
}

void TMainForm::SetOnPaint(const TEventLink& Link) {
  // A second installation only replaces the link: chaining the painter again would make
  // the paint handler call itself.
  if (Painter_ != &PaintAndFireOnPaint) {
    PreviousPainter_ = Painter_;
    Painter_ = &PaintAndFireOnPaint;
  }
  OnPaint_ = Link;
}

void TMainForm::PaintBackgroundPicture(TMainForm* Form, HDC Dc) {
  if (!Form->BackgroundPicture_.Empty()) Form->BackgroundPicture_.Draw(Dc, 0, 0);
}

void TMainForm::PaintAndFireOnPaint(TMainForm* Form, HDC Dc) {
  if (Form->PreviousPainter_) Form->PreviousPainter_(Form, Dc);
  TData Data = TData::FromHandle(Dc);
  elements::Fire(Form->OnPaint_, Data);
}

void TMainForm::Paint(HDC Dc) { Painter_(this, Dc); }

void TMainForm::doColor(TData& Data, uint16_t) {
  const uint32_t NewColor = static_cast<uint32_t>(Data.ToInteger());
  if (NewColor == Color) return;
  Color = NewColor;
  DropBackgroundBrush();
  if (Wnd()) InvalidateRect(Wnd(), nullptr, TRUE);
}

void TMainForm::Handle(TData& Data, uint16_t) {
  CreateWindows();
  Data = TData::FromHandle(Wnd());
}

void TMainForm::Control(TData& Data, uint16_t) { Data = TData::FromObject(static_cast<TWindow*>(this)); }

LRESULT TMainForm::WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) {
  switch (Msg) {
    case WM_SIZE:
      // Size arguments are not read: any WM_SIZE (the watermark's request sends 0)
      // invalidates the whole form and every control on it; painting comes later.
      InvalidateWithChildren(Wnd());
      elements::FireEmpty(onResize);
      return 0;
    case WM_ERASEBKGND: {
      if (!BackgroundPicture_.Empty()) return 1;  // the painter draws the picture instead
      HDC Dc = reinterpret_cast<HDC>(WParam);
      RECT Client;
      GetClientRect(Wnd(), &Client);
      SetBrushOrgEx(Dc, 0, 0, nullptr);
      FillRect(Dc, &Client, BackgroundBrush());
      return 1;
    }
    case WM_PAINT: {
      // A paint that brings its own device context is drawn into that one.
      if (WParam) {
        Paint(reinterpret_cast<HDC>(WParam));
        return 0;
      }
      PAINTSTRUCT Ps;
      HDC Dc = BeginPaint(Wnd(), &Ps);
      Paint(Dc);
      EndPaint(Wnd(), &Ps);
      return 0;
    }
    case WM_PRINTCLIENT: {
      // A themed control asks for the form's background under itself with its own DC:
      // that is not a paint of the form, so the watermark is not drawn again for it
      // (each extra drawing would make the translucent text denser).
      HDC Dc = reinterpret_cast<HDC>(WParam);
      HWND Target = WindowFromDC(Dc);
      if (Target && Target != Wnd() && IsChild(Wnd(), Target)) return 0;
      Paint(Dc);
      return 0;
    }
    case WM_SYSCOMMAND:
      // The minimise box and the system menu minimise the whole program, as its taskbar
      // button does, not the main window alone.
      if ((WParam & 0xFFF0) == SC_MINIMIZE) {
        App_.Minimize();
        return 0;
      }
      return DefaultProc(Msg, WParam, LParam);
    case WM_ACTIVATE:
      // The control that had the keyboard focus gets it back when the window is active again
      // (after a minimise or a switch to another program).
      if (LOWORD(WParam) == WA_INACTIVE) {
        HWND Focus = GetFocus();
        if (Focus && IsChild(Wnd(), Focus)) FocusBeforeDeactivation_ = Focus;
      } else if (!HIWORD(WParam) && FocusBeforeDeactivation_ && IsChild(Wnd(), FocusBeforeDeactivation_) &&
                 IsWindowVisible(FocusBeforeDeactivation_) && IsWindowEnabled(FocusBeforeDeactivation_)) {
        SetFocus(FocusBeforeDeactivation_);
        return 0;
      }
      return DefaultProc(Msg, WParam, LParam);
    case WM_CLOSE:
      // From now on no event and no data read reaches any element.
      elements::SetDeliveryOn(false);
      PostQuitMessage(0);
      return 0;
    case WM_ENDSESSION:
      if (WParam) {
        App_.DestroyWnd();
        ExitProcess(0);
      }
      return 0;
    default:
      return DefaultProc(Msg, WParam, LParam);
  }
}
