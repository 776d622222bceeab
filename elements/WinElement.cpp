// The common part of every element with a window.
#include "elements/WinElement.h"

#include "classlib/Check.h"
#include "classlib/Font.h"

namespace {
// Shared by every element and never reused: ids run 100, 101, 102 in creation order, also past a
// failed creation.
int NextControlId = 100;  // control ids identify children in owner-draw messages
}

TWinElement::TWinElement(TWinElement* Parent) : Parent_(Parent) {}

// The window goes first, so it is never left holding the font or brush deleted after it.
TWinElement::~TWinElement() {
  DestroyWnd();
  DropBackgroundBrush();
  if (FontHandle_) DeleteObject(FontHandle_);
}

bool TWinElement::CreateControl(const char* ClassName, const char* Text, DWORD Style, DWORD ExStyle) {
  LUM_CHECK(!Parent_ || Parent_->Wnd(), "a control is created after its parent's window (Init the parent first)");
  // The parent's colour is copied once, here; a parent still on clParentColor passes the empty
  // value on, and the brush then falls back to clBtnFace.
  if (!Color && Parent_) Color = Parent_->Color;
  // Overlapping siblings (a label reaching under a track bar) are drawn in creation order.
  Style |= WS_CHILD | WS_CLIPSIBLINGS;
  if (Visible) Style |= WS_VISIBLE;
  if (!Enabled) Style |= WS_DISABLED;
  // A negative TabOrder clears WS_TABSTOP even when the caller's Style asked for it.
  if (TabOrder < 0) Style &= ~static_cast<DWORD>(WS_TABSTOP);
  HWND ParentWnd = Parent_ ? Parent_->Wnd() : nullptr;
  const bool Created = CreateWnd(ExStyle, ClassName, Text, Style, Left, Top, Width, Height, ParentWnd,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(NextControlId++)));
  if (Created) ApplyFont();
  return Created;
}

void TWinElement::ApplyFont() {
  // The font handle is made at the first call and kept, so a later change to Font does not reach
  // it.
  if (!FontHandle_) FontHandle_ = CreatePointFont(Font.Name.c_str(), Font.Size, Font.Style, Font.Charset);
  if (Wnd() && FontHandle_) SendMessageA(Wnd(), WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle_), FALSE);
}

HBRUSH TWinElement::BackgroundBrush() {
  // Made from Color at first use; after DropBackgroundBrush the next call builds it again from the
  // current Color.
  if (!Brush_) Brush_ = CreateSolidBrush(ResolveColor(Color.value_or(clBtnFace)));
  return Brush_;
}

void TWinElement::DropBackgroundBrush() {
  if (Brush_) DeleteObject(Brush_);
  Brush_ = nullptr;
}

bool TWinElement::OnReflect(UINT Msg, WPARAM WParam, LPARAM, LRESULT& Result) {
  switch (Msg) {
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
      HDC Dc = reinterpret_cast<HDC>(WParam);
      SetTextColor(Dc, ResolveColor(Font.Color));
      // Text cells and the returned brush take the same colour, so text and the rest of the
      // control match.
      SetBkColor(Dc, ResolveColor(Color.value_or(clBtnFace)));
      Result = reinterpret_cast<LRESULT>(BackgroundBrush());
      return true;
    }
    default:
      return false;
  }
}
