// The paint box element.
#include "elements/PaintBox.h"

TPaintBox::~TPaintBox() { DestroyWnd(); }

void TPaintBox::Init() {
  const char* Class = RegisterOwnClass("LumenoPaintBox", 0);
  if (!CreateControl(Class, "", 0)) return;
  FitPictureToWindow();
  Clear();
}

// The bitmap takes the window's outer rectangle, border included, so it is never smaller than the
// client area that Draw copies it into.
void TPaintBox::FitPictureToWindow() {
  RECT Outer;
  GetWindowRect(Wnd(), &Outer);
  Picture_.SetSize(Outer.right - Outer.left, Outer.bottom - Outer.top);
}

void TPaintBox::Clear() { Picture_.Fill(ResolveColor(BackColor)); }

void TPaintBox::doRefresh(TData&, uint16_t) {
  if (Wnd()) InvalidateRect(Wnd(), nullptr, TRUE);
}

void TPaintBox::Image(TData& Data, uint16_t) { Data = TData::FromObject(&Picture_); }

LRESULT TPaintBox::WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) {
  switch (Msg) {
    case WM_ERASEBKGND:
      return 1;  // the bitmap covers the whole window: erasing would only flicker
    // Only a real change of size refills the bitmap with BackColor; a size message with the old
    // size (a restore, say) leaves the drawn picture as it is.
    case WM_SIZE: {
      const int OldWidth = Picture_.Width(), OldHeight = Picture_.Height();
      FitPictureToWindow();
      if (Picture_.Width() != OldWidth || Picture_.Height() != OldHeight) Clear();
      return 0;
    }
    case WM_PAINT:
    case WM_PRINTCLIENT: {
      PAINTSTRUCT Ps;
      // WM_PRINTCLIENT brings its target DC in WParam, so only WM_PAINT opens and closes a paint
      // cycle.
      HDC Dc = Msg == WM_PAINT ? BeginPaint(Wnd(), &Ps) : reinterpret_cast<HDC>(WParam);
      if (ClearOnPaint) Clear();
      TData Value = TData::FromHandle(Dc);
      elements::Fire(onPaint, Value);
      // The copy comes after onPaint, so whatever the handler drew into the bitmap shows in this
      // same paint.
      Picture_.Draw(Dc, 0, 0);
      if (Msg == WM_PAINT) EndPaint(Wnd(), &Ps);
      return 0;
    }
    default:
      return DefaultProc(Msg, WParam, LParam);
  }
}
