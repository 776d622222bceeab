// The check box element.
#include "elements/CheckBox.h"

TCheckBox::~TCheckBox() { DestroyWnd(); }

void TCheckBox::Init() {
  DWORD Style = BS_AUTOCHECKBOX | WS_TABSTOP;
  if (Flat) Style |= BS_FLAT;
  if (!CreateControl("BUTTON", Caption.c_str(), Style)) return;
  // BM_SETCHECK notifies nobody.
  if (State) SendMessageA(Wnd(), BM_SETCHECK, BST_CHECKED, 0);
}

void TCheckBox::Checked(TData& Data, uint16_t) {
  const bool IsChecked = Wnd() ? SendMessageA(Wnd(), BM_GETCHECK, 0, 0) == BST_CHECKED : State;
  Data = TData::FromInteger(IsChecked ? 1 : 0);
}

bool TCheckBox::OnReflect(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) {
  if (Msg == WM_COMMAND && HIWORD(WParam) == BN_CLICKED) {
    // An auto check box has toggled before it sends BN_CLICKED.
    TData NewState;
    Checked(NewState, 0);
    TData ClickState = NewState;  // each event its own copy
    elements::Fire(onCheck, NewState);
    elements::Fire(onClick, ClickState);
    Result = 0;
    return true;
  }
  return TWinElement::OnReflect(Msg, WParam, LParam, Result);
}
