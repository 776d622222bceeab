// The colour box element: the named colour list, stored values, start selection, closed
// and entry heights, onSelect on keyboard changes, and the drawing of one entry.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "elements/ColorBox.h"
#include "elements/MainForm.h"
#include "tests/unit/test_support.h"

using testing_support::TDeliveryScope;
using testing_support::TEventSink;

namespace {

// Marks a system colour index by setting the top bit, so S(15) is 0x8000000F; the StoredColorValue
// cases expect such a value to turn into GetSysColor of that index.
constexpr uint32_t S(int Index) { return 0x80000000u + static_cast<uint32_t>(Index); }

// The 47 names and raw values NamedColors must hold, in order. Values are COLORREF, with red in
// the low byte, so "Maroon" is 0x000080 and "Navy" is 0x800000. From index 20 on, most values are
// S() markers, and "Default" and "None" keep their own values.
const TNamedColor Expected[47] = {
    {"Black", 0x000000},         {"Maroon", 0x000080},       {"Green", 0x008000},
    {"Olive", 0x008080},         {"Navy", 0x800000},         {"Purple", 0x800080},
    {"Teal", 0x808000},          {"Gray", 0x808080},         {"Silver", 0xC0C0C0},
    {"Red", 0x0000FF},           {"Lime", 0x00FF00},         {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},          {"Fuchsia", 0xFF00FF},      {"Aqua", 0xFFFF00},
    {"White", 0xFFFFFF},         {"MoneyGreen", 0xC0DCC0},   {"SkyBlue", 0xF0CAA6},
    {"Cream", 0xF0FBFF},         {"MedGray", 0xA4A0A0},      {"ActiveBorder", S(10)},
    {"ActiveCaption", S(2)},     {"AppWorkSpace", S(12)},    {"Background", S(1)},
    {"BtnFace", S(15)},          {"BtnHighlight", S(20)},    {"BtnShadow", S(16)},
    {"BtnText", S(18)},          {"CaptionText", S(9)},      {"Default", 0x20000000},
    {"GrayText", S(17)},         {"Highlight", S(13)},       {"HighlightText", S(14)},
    {"InactiveBorder", S(11)},   {"InactiveCaption", S(3)},  {"InactiveCaptionText", S(19)},
    {"InfoBk", S(24)},           {"InfoText", S(23)},        {"Menu", S(4)},
    {"MenuText", S(7)},          {"None", 0x1FFFFFFF},       {"ScrollBar", S(0)},
    {"3DDkShadow", S(21)},       {"3DLight", S(22)},         {"Window", S(5)},
    {"WindowFrame", S(6)},       {"WindowText", S(8)},
};

// Compares each name as a C string and each raw value exactly. On failure it prints the index, or
// the expected name, so a shifted table shows where it shifts.
TEST(NamedColors, AreTheFortySevenEntriesInOrder) {
  for (int I = 0; I < 47; ++I) {
    EXPECT_STREQ(NamedColors[I].Name, Expected[I].Name) << I;
    EXPECT_EQ(NamedColors[I].Value, Expected[I].Value) << Expected[I].Name;
  }
}

// Plain colours and the "Default" and "None" values must pass through unchanged. S() markers must
// become the current system colour. 0xFF00000F must resolve like S(15), so the marker form with a
// full 0xFF high byte is accepted too.
TEST(StoredColorValue, ResolvesSystemColoursAndKeepsTheRest) {
  const struct {
    uint32_t Color;
    uint32_t Stored;
  } Cases[] = {
      {0x000000, 0x000000},
      {0x808080, 0x808080},
      {0xF0CAA6, 0xF0CAA6},
      {S(COLOR_BTNFACE), GetSysColor(COLOR_BTNFACE)},
      {0xFF00000Fu, GetSysColor(COLOR_BTNFACE)},  // the containers' way of writing it
      {S(COLOR_WINDOW), GetSysColor(COLOR_WINDOW)},
      {S(COLOR_HIGHLIGHT), GetSysColor(COLOR_HIGHLIGHT)},
      {S(COLOR_SCROLLBAR), GetSysColor(COLOR_SCROLLBAR)},
      {0x20000000, 0x20000000},  // "Default"
      {0x1FFFFFFF, 0x1FFFFFFF},  // "None"
  };
  // std::hex prints the failing input colour in hex so it can be matched with the table.
  for (const auto& Case : Cases) EXPECT_EQ(StoredColorValue(Case.Color), Case.Stored) << std::hex << Case.Color;
}

// Reads one entry's text into a zeroed 64-byte buffer. The longest name, "InactiveCaptionText", is
// 19 characters, so every entry fits.
std::string EntryText(HWND Box, int Index) {
  char Buffer[64] = {};
  SendMessageA(Box, CB_GETLBTEXT, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(Buffer));
  return Buffer;
}

// A shown main form to put the colour boxes on, shared by the suite (hiding a shown window
// costs Wine seconds), with event delivery on for each test.
class ColorBoxTest : public ::testing::Test {
 protected:
  // One shown form for the whole suite. Each test's boxes are locals and are destroyed before
  // TearDownTestSuite resets it.
  static void SetUpTestSuite() {
    Form = testing_support::NewShownForm();
  }
  static void TearDownTestSuite() { Form.reset(); }

  // Sets a colour box up as the tuning form does, links onSelect to Sink and creates it.
  void Make(TColorBox& Box, uint32_t StartColor, int ListChoice = 0, int Output = 1) {
    Box.Left = 15;
    Box.Top = 20;
    Box.Width = 85;
    Box.Height = 21;
    Box.Color = clWindow;
    Box.StartColor = StartColor;
    Box.ListChoice = ListChoice;
    Box.Output = Output;
    // onSelect is linked before Init, so any event fired while the box is created or filled
    // reaches Sink and would be counted.
    Box.onSelect = Sink.Link();
    Box.Init();
    // Drains what creation posted before the test looks at the box, so late onSelect deliveries
    // land here and not in the test's own checks.
    ProcessMessages();
  }

  inline static std::unique_ptr<TMainForm> Form;
  // A fixture member, so delivery is switched on before each test body and the scope ends after
  // it.
  TDeliveryScope Delivery{true};
  TEventSink Sink;
};

TEST_F(ColorBoxTest, ListsTheNamedColoursWithTheirStoredValues) {
  TColorBox Box(Form.get());
  Make(Box, 0xFFFFFF);
  ASSERT_EQ(SendMessageA(Box.Wnd(), CB_GETCOUNT, 0, 0), 47);
  for (int I = 0; I < 47; ++I) {
    EXPECT_EQ(EntryText(Box.Wnd(), I), Expected[I].Name) << I;
    // The list keeps the resolved value per entry, not the S() marker, so system entries hold
    // whatever the running system reports.
    EXPECT_EQ(Box.EntryValue(I), StoredColorValue(Expected[I].Value)) << Expected[I].Name;
  }
}

TEST_F(ColorBoxTest, IsAnOwnerDrawnDropDownListWithTwentyPixelEntries) {
  TColorBox Box(Form.get());
  Make(Box, 0xFFFFFF);
  const LONG_PTR Style = GetWindowLongPtrA(Box.Wnd(), GWL_STYLE);
  // The low two style bits hold the combo type; a drop-down list is the value 3 there.
  EXPECT_EQ(Style & 3, CBS_DROPDOWNLIST);
  EXPECT_NE(Style & CBS_OWNERDRAWFIXED, 0);
  EXPECT_NE(Style & CBS_HASSTRINGS, 0);
  EXPECT_NE(Style & WS_TABSTOP, 0);
  EXPECT_EQ(SendMessageA(Box.Wnd(), CB_GETITEMHEIGHT, 0, 0), 20);
  RECT Rect;
  GetWindowRect(Box.Wnd(), &Rect);
  // The closed box keeps Box.Height of 21, while each entry is 20 pixels high.
  EXPECT_EQ(Rect.bottom - Rect.top, 21);
  SendMessageA(Box.Wnd(), CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&Rect));
  EXPECT_GE(Rect.bottom - Rect.top, 8 * 20);  // room for eight entries when dropped
}

TEST_F(ColorBoxTest, StartsOnTheFirstEntryWithTheStartColourElseOnBlack) {
  // The button face's entry depends on the system's colours: the first one with its value.
  int BtnFace = -1;
  for (int I = 0; I < 47 && BtnFace < 0; ++I)
    if (StoredColorValue(Expected[I].Value) == GetSysColor(COLOR_BTNFACE)) BtnFace = I;
  ASSERT_GE(BtnFace, 0);
  const struct {
    uint32_t Start;
    int ListChoice;
    int Count;
    int Selected;
  } Cases[] = {
      {0xFFFFFF, 0, 47, 15},     // "White"
      {0x808080, 0, 47, 7},      // "Gray"
      {clBtnFace, 0, 47, BtnFace},
      {0x123456, 0, 47, 0},      // not listed: "Black"
      {0xA4A0A0, 0, 47, 19},     // "MedGray"
      {0x20000000, 0, 47, 29},   // "Default"
      {0xFFFFFF, 1, 16, 15},     // "White" is among the first 16
      {0xA4A0A0, 1, 16, 0},      // "MedGray" is not
      {0xFFFFFF, 2, 0, CB_ERR},  // no list at all
  };
  for (const auto& Case : Cases) {
    TColorBox Box(Form.get());
    Make(Box, Case.Start, Case.ListChoice);
    EXPECT_EQ(SendMessageA(Box.Wnd(), CB_GETCOUNT, 0, 0), Case.Count) << std::hex << Case.Start;
    EXPECT_EQ(SendMessageA(Box.Wnd(), CB_GETCURSEL, 0, 0), Case.Selected) << std::hex << Case.Start;
  }
  // Choosing the start entry must not fire onSelect in any of the nine boxes.
  EXPECT_EQ(Sink.Calls, 0);
}

// With Output 1 the event carries the entry's stored colour, and with Output 0 its index. For
// example, "Gray" at 7 goes down to 8, "Silver". VK_END reaches the last entry, 46 "WindowText",
// whose stored value is GetSysColor(COLOR_WINDOWTEXT).
TEST_F(ColorBoxTest, FiresTheStoredValueOrTheIndexOnKeyboardChanges) {
  const struct {
    uint32_t Start;
    int Output;
    WPARAM Key;
    int32_t Sent;
  } Cases[] = {
      {0xFFFFFF, 1, VK_DOWN, 0xC0DCC0},  // "White" to "MoneyGreen"
      {0xFFFFFF, 1, VK_UP, 0xFFFF00},    // to "Aqua"
      {0x808080, 0, VK_DOWN, 8},         // "Gray" to "Silver", as its index
      {0x000000, 1, VK_END, static_cast<int32_t>(GetSysColor(COLOR_WINDOWTEXT))},
  };
  for (const auto& Case : Cases) {
    TColorBox Box(Form.get());
    Make(Box, Case.Start, 0, Case.Output);
    SetFocus(Box.Wnd());
    SendMessageA(Box.Wnd(), WM_KEYDOWN, Case.Key, 0);
    // An lParam of 0xC0000000 sets the previous-state and transition bits that a real key release
    // carries.
    SendMessageA(Box.Wnd(), WM_KEYUP, Case.Key, 0xC0000000);
    ProcessMessages();
    ASSERT_EQ(Sink.Calls, 1) << "key " << Case.Key;
    EXPECT_EQ(Sink.Last.Kind, dkInteger);
    EXPECT_EQ(Sink.Last.Integer, Case.Sent) << "key " << Case.Key;
    // The sink lives for the whole test, so its count is cleared so that each case must fire
    // exactly once on its own.
    Sink.Calls = 0;
  }
}

// A 32-bit top-down bitmap to draw one entry into, read back as COLORREF.
class TEntryBitmap {
 public:
  // A negative height makes the DIB top-down, so row 0 is the top row and a pixel sits at Bits_[Y
  // * Width_ + X].
  TEntryBitmap(int Width, int Height) : Width_(Width) {
    BITMAPINFO Info = {};
    Info.bmiHeader.biSize = sizeof Info.bmiHeader;
    Info.bmiHeader.biWidth = Width;
    Info.bmiHeader.biHeight = -Height;
    Info.bmiHeader.biPlanes = 1;
    Info.bmiHeader.biBitCount = 32;
    Dc_ = CreateCompatibleDC(nullptr);
    Bitmap_ = CreateDIBSection(Dc_, &Info, DIB_RGB_COLORS, reinterpret_cast<void**>(&Bits_), nullptr, 0);
    Old_ = SelectObject(Dc_, Bitmap_);
  }
  ~TEntryBitmap() {
    // The old object is selected back first, so the bitmap is no longer held by the DC when it is
    // deleted.
    SelectObject(Dc_, Old_);
    DeleteObject(Bitmap_);
    DeleteDC(Dc_);
  }
  // Copies are deleted because two copies would delete the same DC and bitmap twice.
  TEntryBitmap(const TEntryBitmap&) = delete;
  TEntryBitmap& operator=(const TEntryBitmap&) = delete;

  HDC Dc() const { return Dc_; }
  COLORREF At(int X, int Y) const {
    // Finishes any batched GDI drawing before the bits are read directly.
    GdiFlush();
    const uint32_t P = Bits_[Y * Width_ + X];
    // A 32-bit DIB pixel reads as 0x00RRGGBB, so the bytes are swapped back into COLORREF order.
    return RGB((P >> 16) & 0xFF, (P >> 8) & 0xFF, P & 0xFF);
  }

 private:
  int Width_;
  HDC Dc_;
  HBITMAP Bitmap_;
  HGDIOBJ Old_;
  uint32_t* Bits_ = nullptr;
};

TEST_F(ColorBoxTest, DrawsASwatchWithABlackFrameAndTheName) {
  TColorBox Box(Form.get());
  Make(Box, 0xFFFFFF);
  constexpr int W = 85, H = 20;
  const struct {
    int Index;
    UINT State;
    COLORREF Back;
    COLORREF Text;
  } Cases[] = {
      {9, 0, GetSysColor(COLOR_WINDOW), 0x000000},  // "Red"
      {15, ODS_SELECTED, GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_HIGHLIGHTTEXT)},
      {4, ODS_SELECTED | ODS_FOCUS, GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_HIGHLIGHTTEXT)},
  };
  for (const auto& Case : Cases) {
    TEntryBitmap Bitmap(W, H);
    DRAWITEMSTRUCT Item = {};
    Item.CtlType = ODT_COMBOBOX;
    Item.CtlID = static_cast<UINT>(GetDlgCtrlID(Box.Wnd()));
    Item.itemID = static_cast<UINT>(Case.Index);
    Item.itemAction = ODA_DRAWENTIRE;
    Item.itemState = Case.State;
    Item.hwndItem = Box.Wnd();
    Item.hDC = Bitmap.Dc();
    Item.rcItem = {0, 0, W, H};
    Item.itemData = Box.EntryValue(Case.Index);
    // Sent to the form, not the box, so this also relies on the form passing WM_DRAWITEM on to the
    // control with that CtlID.
    SendMessageA(Form->Wnd(), WM_DRAWITEM, Item.CtlID, reinterpret_cast<LPARAM>(&Item));

    // The high byte is masked off, so only the RGB part is compared with the pixels.
    const COLORREF Swatch = Box.EntryValue(Case.Index) & 0xFFFFFF;
    const std::string Name = Expected[Case.Index].Name;
    // 24 x 12 from (6, 4): the frame's corners and edges are black, the inside the colour.
    const int FramePoints[][2] = {{6, 4}, {29, 4}, {6, 15}, {29, 15}, {17, 4}, {17, 15}, {6, 10}, {29, 10}};
    for (const auto& P : FramePoints) EXPECT_EQ(Bitmap.At(P[0], P[1]), 0x000000u) << Name << " frame " << P[0] << "," << P[1];
    const int Inside[][2] = {{7, 5}, {28, 14}, {17, 10}};
    for (const auto& P : Inside) EXPECT_EQ(Bitmap.At(P[0], P[1]), Swatch) << Name << " inside " << P[0] << "," << P[1];
    // One pixel outside each frame edge, plus (3, 10) in the left margin. These must show the
    // entry background: the window colour when unselected and the highlight when selected.
    const int Around[][2] = {{5, 10}, {30, 10}, {17, 3}, {17, 16}, {3, 10}};
    for (const auto& P : Around) EXPECT_EQ(Bitmap.At(P[0], P[1]), Case.Back) << Name << " around " << P[0] << "," << P[1];
    // The name is written right of the swatch in the text colour.
    int TextPixels = 0;
    for (int Y = 0; Y < H; ++Y)
      for (int X = 31; X < W; ++X) TextPixels += Bitmap.At(X, Y) == Case.Text;
    EXPECT_GT(TextPixels, 10) << Name;
    // The focus rectangle shows on the entry's edge.
    int EdgeChanged = 0;
    for (int X = 0; X < W; ++X) EdgeChanged += Bitmap.At(X, 0) != Case.Back;
    // Row 0 differs from the background only in the case with ODS_FOCUS, which checks that the
    // focus rectangle is drawn only then.
    EXPECT_EQ(EdgeChanged > 0, (Case.State & ODS_FOCUS) != 0) << Name;
  }
}

}  // namespace
