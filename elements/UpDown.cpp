// The up-down element.
#include "elements/UpDown.h"

#include <commctrl.h>

TUpDown::~TUpDown() { DestroyWnd(); }

void TUpDown::Init() {
  INITCOMMONCONTROLSEX Classes = {sizeof Classes, ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&Classes);
  if (!CreateControl(UPDOWN_CLASSA, "", UDS_ARROWKEYS)) return;
  // A vertical up-down may narrow itself to a default width while it is created.
  SetWindowPos(Wnd(), nullptr, 0, 0, Width, Height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // UDM_* messages change range and position without any notification.
  SendMessageA(Wnd(), UDM_SETRANGE32, static_cast<WPARAM>(Min), Max);
  SendMessageA(Wnd(), UDM_SETPOS32, 0, StartPosition);
  UDACCEL Step = {0, static_cast<UINT>(Increment)};
  SendMessageA(Wnd(), UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&Step));
  Before_ = CurrentPosition();
}

int TUpDown::CurrentPosition() const {
  if (!Wnd()) return StartPosition;
  return static_cast<int>(SendMessageA(Wnd(), UDM_GETPOS32, 0, 0));
}

void TUpDown::Position(TData& Data, uint16_t) { Data = TData::FromInteger(CurrentPosition()); }

bool TUpDown::OnReflect(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) {
  switch (Msg) {
    case WM_NOTIFY:
      // Sent before every step, with the position the step starts from.
      if (reinterpret_cast<NMHDR*>(LParam)->code == UDN_DELTAPOS)
        Before_ = reinterpret_cast<NMUPDOWN*>(LParam)->iPos;
      Result = 0;  // allow the step
      return true;
    case WM_VSCROLL: {
      Result = 0;
      if (LOWORD(WParam) != SB_THUMBPOSITION) return true;  // SB_ENDSCROLL closes a press
      // The control reports every step, also one that the range end stopped.
      const int Now = CurrentPosition();
      if (Now == Before_) return true;
      Before_ = Now;
      TData Value = TData::FromInteger(Now);
      elements::Fire(onPosition, Value);
      return true;
    }
    default:
      return TWinElement::OnReflect(Msg, WParam, LParam, Result);
  }
}
