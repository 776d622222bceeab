// The track bar element.
#include "elements/TrackBar.h"

#include <commctrl.h>

TTrackBar::~TTrackBar() { DestroyWnd(); }

void TTrackBar::Init() {
  INITCOMMONCONTROLSEX Classes = {sizeof Classes, ICC_BAR_CLASSES};
  InitCommonControlsEx(&Classes);
  const DWORD Style = TBS_HORZ | TBS_FIXEDLENGTH | (TickMarks ? TBS_AUTOTICKS : TBS_NOTICKS);
  if (!CreateControl(TRACKBAR_CLASSA, "", Style)) return;
  // Range and position through TBM_* messages: the control sends no WM_HSCROLL for them.
  SendMessageA(Wnd(), TBM_SETTHUMBLENGTH, static_cast<WPARAM>(ThumbLength), 0);
  SendMessageA(Wnd(), TBM_SETTICFREQ, static_cast<WPARAM>(Frequency), 0);
  SendMessageA(Wnd(), TBM_SETRANGEMIN, TRUE, Min);
  SendMessageA(Wnd(), TBM_SETRANGEMAX, TRUE, Max);
  SendMessageA(Wnd(), TBM_SETPOS, TRUE, StartPosition);
}

int TTrackBar::CurrentPosition() const {
  if (!Wnd()) return StartPosition;
  return static_cast<int>(SendMessageA(Wnd(), TBM_GETPOS, 0, 0));
}

bool TTrackBar::OnReflect(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) {
  if (Msg != WM_HSCROLL) return TWinElement::OnReflect(Msg, WParam, LParam, Result);
  Result = 0;
  TData Position = TData::FromInteger(CurrentPosition());
  // TB_ENDTRACK (key or button released) closes the move the notifications before it made.
  if (LOWORD(WParam) == TB_ENDTRACK) {
    if (Moving_) elements::Fire(onEndMove, Position);
    Moving_ = false;
    return true;
  }
  if (!Moving_) {
    Moving_ = true;
    TData Start = Position;  // each event its own copy
    elements::Fire(onStartMove, Start);
  }
  elements::Fire(onPosition, Position);
  return true;
}
