// The colour box element: its stored colour values, filling, owner drawing and selection event.
#include "elements/ColorBox.h"

#include "elements/ComboBox.h"

namespace {
// Entries visible when the list drops, passed to SizeDropDown.
constexpr int DroppedEntries = 8;
constexpr int SwatchLeft = 6;  // from the entry's left edge
constexpr int TextGap = 4;     // between swatch and name
}  // namespace

// Unlike ResolveColor, a value without the top bit keeps its high bits; drawing masks them off,
// while the comparison with the start colour and the value onSelect fires use them whole.
uint32_t StoredColorValue(uint32_t Color) {
  if (Color & 0x80000000u) return GetSysColor(static_cast<int>(Color & 0xFF));
  return Color;
}

TColorBox::~TColorBox() { DestroyWnd(); }

void TColorBox::Init() {
  const DWORD Style =
      WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
  if (!CreateControl("COMBOBOX", "", Style)) return;
  SizeDropDown(Wnd(), Width, Height, DroppedEntries);
  // ListChoice 0 adds 47 entries of NamedColors, 1 adds 16, and any other value adds none, leaving
  // the list empty with nothing selected.
  const int Count = ListChoice == 0 ? 47 : ListChoice == 1 ? 16 : 0;
  const uint32_t Start = StoredColorValue(StartColor);
  int Selected = -1;
  for (int I = 0; I < Count; ++I) {
    const uint32_t Value = StoredColorValue(NamedColors[I].Value);
    const LRESULT Index = SendMessageA(Wnd(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(NamedColors[I].Name));
    SendMessageA(Wnd(), CB_SETITEMDATA, static_cast<WPARAM>(Index), Value);
    if (Selected < 0 && Value == Start) Selected = I;
  }
  // No match falls back to the first entry.
  if (Selected < 0 && Count > 0) Selected = 0;
  // Selecting by message sends no CBN_SELCHANGE, so nothing fires here.
  if (Selected >= 0) SendMessageA(Wnd(), CB_SETCURSEL, static_cast<WPARAM>(Selected), 0);
}

uint32_t TColorBox::EntryValue(int Index) const {
  if (!Wnd()) return 0;
  const LRESULT Value = SendMessageA(Wnd(), CB_GETITEMDATA, static_cast<WPARAM>(Index), 0);
  // An index out of range returns CB_ERR and reads as 0, which cannot be told apart from a stored
  // black.
  return Value == CB_ERR ? 0 : static_cast<uint32_t>(Value);
}

void TColorBox::DrawEntry(const DRAWITEMSTRUCT& Item) {
  HDC Dc = Item.hDC;
  const RECT& Rect = Item.rcItem;
  const bool Selected = (Item.itemState & ODS_SELECTED) != 0;
  const COLORREF Fore = Selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : ResolveColor(Font.Color);
  FillRect(Dc, &Rect, Selected ? GetSysColorBrush(COLOR_HIGHLIGHT) : BackgroundBrush());
  // itemID -1 is the selection field with nothing selected: only the background and the focus
  // frame are drawn.
  if (Item.itemID != static_cast<UINT>(-1)) {
    // Example: SwatchHeight 12 in a 20-pixel entry gives a 24 x 12 swatch 4 pixels below the
    // entry's top, and the name starts 34 pixels from the entry's left edge.
    const int SwatchWidth = 2 * SwatchHeight;
    RECT Swatch;
    Swatch.left = Rect.left + SwatchLeft;
    Swatch.top = Rect.top + (Rect.bottom - Rect.top - SwatchHeight) / 2;
    Swatch.right = Swatch.left + SwatchWidth;
    Swatch.bottom = Swatch.top + SwatchHeight;
    HBRUSH Fill = CreateSolidBrush(static_cast<COLORREF>(Item.itemData) & 0x00FFFFFFu);
    FillRect(Dc, &Swatch, Fill);
    DeleteObject(Fill);
    FrameRect(Dc, &Swatch, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));

    char Name[64] = {};
    SendMessageA(Wnd(), CB_GETLBTEXT, Item.itemID, reinterpret_cast<LPARAM>(Name));
    RECT TextRect = Rect;
    TextRect.left = Swatch.right + TextGap;
    // The font, background mode and text colour are put back afterwards, since the DC belongs to
    // the control.
    HGDIOBJ OldFont = FontHandle() ? SelectObject(Dc, FontHandle()) : nullptr;
    const int OldMode = SetBkMode(Dc, TRANSPARENT);
    const COLORREF OldColor = SetTextColor(Dc, Fore);
    DrawTextA(Dc, Name, -1, &TextRect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SetTextColor(Dc, OldColor);
    SetBkMode(Dc, OldMode);
    if (OldFont) SelectObject(Dc, OldFont);
  }
  if (Item.itemState & ODS_FOCUS) DrawFocusRect(Dc, &Rect);
}

bool TColorBox::OnReflect(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) {
  switch (Msg) {
    case WM_MEASUREITEM: {
      // Arrives while the window is being created: the entries' height, and a first guess
      // for the selection field that SizeDropDown corrects to the closed height.
      auto* Item = reinterpret_cast<MEASUREITEMSTRUCT*>(LParam);
      // Example: Height 24 gives a first field height of 18, while heights of 6 or less are used
      // unchanged.
      Item->itemHeight = Item->itemID == static_cast<UINT>(-1) ? static_cast<UINT>(Height > 6 ? Height - 6 : Height)
                                                               : static_cast<UINT>(ItemHeight);
      Result = TRUE;
      return true;
    }
    case WM_DRAWITEM:
      DrawEntry(*reinterpret_cast<const DRAWITEMSTRUCT*>(LParam));
      Result = TRUE;
      return true;
    case WM_COMMAND:
      if (HIWORD(WParam) == CBN_SELCHANGE) {
        const int Index = static_cast<int>(SendMessageA(Wnd(), CB_GETCURSEL, 0, 0));
        if (Index >= 0) {
          // Output 0 fires the index; any other value fires the stored colour as a signed 32-bit
          // integer.
          TData Value = TData::FromInteger(Output == 0 ? Index : static_cast<int32_t>(EntryValue(Index)));
          elements::Fire(onSelect, Value);
        }
        Result = 0;
        return true;
      }
      break;
    default:
      break;
  }
  // Notifications other than a selection change, and other messages, get TWinElement's handling.
  return TWinElement::OnReflect(Msg, WParam, LParam, Result);
}
