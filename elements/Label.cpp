// The label element.
#include "elements/Label.h"

TLabel::~TLabel() { DestroyWnd(); }

void TLabel::Init() {
  // When CreateControl fails there is no window to measure, so sizing is skipped; SS_NOPREFIX
  // shows an ampersand as itself, matching the DT_NOPREFIX used in FitToText.
  if (!CreateControl("STATIC", Caption.c_str(), SS_LEFT | SS_NOPREFIX)) return;
  if (AutoSize) FitToText();
}

void TLabel::SetCaption(const std::string& Text) {
  Caption = Text;
  // Before Init the caption is only stored, and Init later creates the control with it.
  if (!Wnd()) return;
  SetWindowTextA(Wnd(), Caption.c_str());
  if (AutoSize) FitToText();
}

void TLabel::doText(TData& Data, uint16_t) { SetCaption(Data.ToText()); }

void TLabel::FitToText() {
  HDC Dc = GetDC(Wnd());
  if (!Dc) return;
  HFONT WindowFont = reinterpret_cast<HFONT>(SendMessageA(Wnd(), WM_GETFONT, 0, 0));
  // WM_GETFONT answers null for a control still on the system font, so that font is measured
  // instead.
  HGDIOBJ OldFont = SelectObject(Dc, WindowFont ? static_cast<HGDIOBJ>(WindowFont) : GetStockObject(SYSTEM_FONT));
  RECT Text = {0, 0, 0, 0};
  DrawTextA(Dc, Caption.c_str(), -1, &Text, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  if (Caption.empty()) {  // an empty label keeps the height of one line
    TEXTMETRICA Metrics;
    if (GetTextMetricsA(Dc, &Metrics)) Text.bottom = Metrics.tmHeight;
  }
  SelectObject(Dc, OldFont);
  ReleaseDC(Wnd(), Dc);
  // DT_CALCRECT only measured, so Text starts at 0, 0 and its right and bottom are the width and
  // height.
  Width = Text.right - Text.left;
  Height = Text.bottom - Text.top;
  SetWindowPos(Wnd(), nullptr, 0, 0, Width, Height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}
