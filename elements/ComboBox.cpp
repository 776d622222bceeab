// The combo box element, and the line splitting and sizing it shares with the colour box.
#include "elements/ComboBox.h"

namespace {
constexpr int DroppedEntries = 8;

void AddEntry(void* Context, const std::string& Line) {
  SendMessageA(static_cast<HWND>(Context), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Line.c_str()));
}
}  // namespace

void SplitLines(const std::string& Text, void (*Add)(void* Context, const std::string& Line), void* Context) {
  size_t Start = 0;
  while (Start < Text.size()) {
    size_t End = Text.find("\r\n", Start);
    if (End == std::string::npos) End = Text.size();
    Add(Context, Text.substr(Start, End - Start));
    Start = End + 2;
  }
}

void SizeDropDown(HWND Combo, int Width, int Height, int Entries) {
  // The closed height follows the selection field's height. Systems differ in the padding
  // between the height set and the height read back, so correct by the measured difference.
  LRESULT Field = SendMessageA(Combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
  for (int Round = 0; Round < 3 && Field > 0; ++Round) {
    RECT Rect;
    GetWindowRect(Combo, &Rect);
    const int Difference = Height - static_cast<int>(Rect.bottom - Rect.top);
    if (Difference == 0 || Field + Difference <= 0) break;
    Field += Difference;
    SendMessageA(Combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), Field);
  }
  // A drop-down combo box takes a window height beyond the closed one as its list's height.
  const LRESULT Entry = SendMessageA(Combo, CB_GETITEMHEIGHT, 0, 0);
  if (Entry <= 0) return;
  SetWindowPos(Combo, nullptr, 0, 0, Width, Height + Entries * static_cast<int>(Entry) + 2,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

TComboBox::~TComboBox() { DestroyWnd(); }

void TComboBox::Init() {
  DWORD Style = WS_TABSTOP | WS_VSCROLL | (ReadOnly ? CBS_DROPDOWNLIST : CBS_DROPDOWN | CBS_AUTOHSCROLL);
  if (Sorted) Style |= CBS_SORT;
  if (!CreateControl("COMBOBOX", "", Style)) return;
  SizeDropDown(Wnd(), Width, Height, DroppedEntries);
  // Filling and selecting by message sends no CBN_SELCHANGE, so nothing fires here.
  SplitLines(Items, &AddEntry, Wnd());
  if (ReadOnly) {
    const LRESULT Match = SendMessageA(Wnd(), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(Text.c_str()));
    if (!Text.empty() && Match != CB_ERR) SendMessageA(Wnd(), CB_SETCURSEL, static_cast<WPARAM>(Match), 0);
    if (SendMessageA(Wnd(), CB_GETCOUNT, 0, 0) > 0) SendMessageA(Wnd(), CB_SETCURSEL, 0, 0);
  } else {
    SetWindowTextA(Wnd(), Text.c_str());
  }
}

bool TComboBox::OnReflect(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) {
  if (Msg == WM_COMMAND && HIWORD(WParam) == CBN_SELCHANGE) {
    TData Value = TData::FromInteger(static_cast<int32_t>(SendMessageA(Wnd(), CB_GETCURSEL, 0, 0)));
    elements::Fire(onSelect, Value);
    Result = 0;
    return true;
  }
  return TWinElement::OnReflect(Msg, WParam, LParam, Result);
}
