// The button element.
#include "elements/Button.h"

TButton::~TButton() {
  // The window goes before the icon it may still be showing.
  DestroyWnd();
  if (Icon_) DestroyIcon(Icon_);
}

void TButton::LoadIcon(const char* ResourceName) {
  // Sized to the system's small icon.
  HICON Icon = static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), ResourceName, IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  // A failed load keeps the icon already held.
  if (!Icon) return;
  if (Icon_) DestroyIcon(Icon_);
  Icon_ = Icon;
  // Without a window the icon is only kept; Init hands it to the button once the control exists.
  if (Wnd() && IconMode != 0) SendMessageA(Wnd(), BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(Icon_));
}

void TButton::Init() {
  DWORD Style = WS_TABSTOP | BS_MULTILINE | (DefaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
  if (Flat) Style |= BS_FLAT;
  if (!CreateControl("BUTTON", Caption.c_str(), Style)) return;
  if (Icon_ && IconMode != 0) SendMessageA(Wnd(), BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(Icon_));
}

bool TButton::OnReflect(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) {
  if (Msg == WM_COMMAND && HIWORD(WParam) == BN_CLICKED) {
    TData Value = Data;  // each click carries its own copy
    elements::Fire(onClick, Value);
    Result = 0;
    return true;
  }
  // Every other reflected message goes to TWinElement's handling.
  return TWinElement::OnReflect(Msg, WParam, LParam, Result);
}
