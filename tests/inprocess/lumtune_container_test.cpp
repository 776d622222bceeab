// The tuning container built in-process: the controls as the user sees them, the links
// driven by the messages a user's input produces, the redraw path and teardown.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
// CommandLineToArgvW, the parser of the Windows command line.
#include <shellapi.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "classlib/Application.h"
#include "lumstamp/Options.h"
#include "lumtune/StampOptions.h"
#include "watermark/WatermarkSettings.h"
#include "lumtune/umMainForm_34A8700.h"
#include "tests/inprocess/inprocess_support.h"

namespace {

using inprocess::Pump;

// Reads the caption through a zero-filled 128-byte buffer, so a failed read gives an empty string
// and a longer caption comes back cut to 127 characters.
std::string TextOf(HWND Wnd) {
  char Buffer[128] = {};
  GetWindowTextA(Wnd, Buffer, sizeof Buffer);
  return Buffer;
}

// GetWindowRect gives screen coordinates; passing the RECT as two POINTs maps both corners into
// the parent's client area in one call, which is the frame the layout's Left/Top values use.
RECT RectInParent(HWND Wnd) {
  RECT R;
  GetWindowRect(Wnd, &R);
  MapWindowPoints(nullptr, GetParent(Wnd), reinterpret_cast<POINT*>(&R), 2);
  return R;
}

std::string SelectedText(HWND Combo) {
  // CB_GETCURSEL returns CB_ERR, a negative value, when no entry is selected; that case gives an
  // empty string instead of asking for the text at a negative index.
  const LRESULT Index = SendMessageA(Combo, CB_GETCURSEL, 0, 0);
  if (Index < 0) return std::string();
  char Buffer[64] = {};
  SendMessageA(Combo, CB_GETLBTEXT, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(Buffer));
  return Buffer;
}

// A key press as the keyboard delivers it to the focused control.
void PressKey(HWND Focus, WPARAM Key, int Times = 1) {
  // The messages are posted, not sent, so they queue up in keyboard order and take effect only
  // when Pump runs. The down message's lParam of 1 is a repeat count of one; the up message also
  // sets the previous-state and transition bits a key release carries.
  for (int I = 0; I < Times; ++I) {
    PostMessageA(Focus, WM_KEYDOWN, Key, 1);
    PostMessageA(Focus, WM_KEYUP, Key, static_cast<LPARAM>(0xC0000001u));
  }
}

// Every test gets a freshly built and started container. Reset is declared before C, so it is
// constructed first and destroyed only after TearDown has run.
class LumtuneContainer : public ::testing::Test {
 protected:
  void SetUp() override {
    C = new TClassMainForm_34A8700();
    // Start comes after construction, and Pump(100) lets the creation and first-paint messages be
    // handled before any test reads window state.
    C->Form->Start();
    Pump(100);
  }
  void TearDown() override {
    // C is null when a test has already deleted the container itself, as the reverse-order test
    // does; teardown then skips both steps. Otherwise the windows are destroyed through the
    // application before the container is deleted.
    if (C) {
      C->Form->Application()->DestroyWnd();
      delete C;
    }
    MSG Quit;  // a test that closed the form leaves WM_QUIT behind
    // A message filter range of WM_QUIT to WM_QUIT removes only quit messages, so none is left to
    // end the next test's Pump early.
    while (PeekMessageA(&Quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
  // Focuses a control the way a click would and lets it settle.
  void Focus(TWinElement* Element) {
    // A short pump after SetFocus lets the focus-change messages be handled before the test posts
    // a key to the control.
    SetFocus(Element->Wnd());
    Pump(20);
  }

  inprocess::TDeliveryReset Reset;
  TClassMainForm_34A8700* C = nullptr;
};

TEST_F(LumtuneContainer, RecordsItselfAndOpensCentredAtItsSize) {
  EXPECT_EQ(ClassMainForm_34A8700, C);
  RECT Outer;
  GetWindowRect(C->Form->Wnd(), &Outer);
  // The outer size is 858 by 614, centred with integer division: on a 1920-wide screen the left
  // edge is (1920 - 858) / 2 = 531.
  EXPECT_EQ(Outer.right - Outer.left, 858);
  EXPECT_EQ(Outer.bottom - Outer.top, 614);
  EXPECT_EQ(Outer.left, (GetSystemMetrics(SM_CXSCREEN) - 858) / 2);
  EXPECT_EQ(Outer.top, (GetSystemMetrics(SM_CYSCREEN) - 614) / 2);
  EXPECT_EQ(TextOf(C->Form->Wnd()), "Lumeno v1.0");
  EXPECT_TRUE(IsWindowVisible(C->Form->Wnd()));
}

TEST_F(LumtuneContainer, TrackBarsShowTheirRangesAndStartPositions) {
  struct {
    TTrackBar* Bar;
    int Left, Top, Min, Max, Position;
  } const Bars[] = {
      {C->FontSizeBar, 10, 25, 20, 150, 90},      {C->AngleBar, 10, 115, 0, 360, 0},
      {C->PointXBar, 10, 160, -1000, 1000, 0},    {C->PointYBar, 10, 210, -1000, 1000, 0},
      {C->EdgingSizeBar, 10, 70, 1, 10, 6},       {C->AlphaFontBar, 10, 355, 0, 255, 30},
      {C->AlphaEdgingBar, 10, 400, 0, 255, 70},   {C->ZoomBar, 10, 530, 0, 200, 100},
  };
  // Every bar is expected to be 100 by 30 at its place; the FontSizeBar, for example, must occupy
  // {10, 25, 110, 55}.
  for (const auto& B : Bars) {
    HWND Wnd = B.Bar->Wnd();
    const RECT Expected = {B.Left, B.Top, B.Left + 100, B.Top + 30};
    const RECT Actual = RectInParent(Wnd);
    EXPECT_TRUE(EqualRect(&Actual, &Expected)) << B.Left << "," << B.Top;
    EXPECT_EQ(SendMessageA(Wnd, TBM_GETRANGEMIN, 0, 0), B.Min);
    EXPECT_EQ(SendMessageA(Wnd, TBM_GETRANGEMAX, 0, 0), B.Max);
    EXPECT_EQ(SendMessageA(Wnd, TBM_GETPOS, 0, 0), B.Position);
    const LONG_PTR Style = GetWindowLongPtrA(Wnd, GWL_STYLE);
    EXPECT_FALSE(Style & TBS_VERT);
    EXPECT_TRUE(Style & TBS_NOTICKS);
    // No track bar is a tab stop, which is why the tab-order test below visits seven stops and
    // none of them is a bar.
    EXPECT_FALSE(Style & WS_TABSTOP);
  }
}

TEST_F(LumtuneContainer, LabelsSitAtTheirPlacesWithTheirCaptions) {
  struct {
    TLabel* Label;
    int Left, Top;
    const char* Caption;
  } const Labels[] = {
      {C->FontSizeLabel, 15, 5, "FontSize"},       {C->AngleLabel, 15, 95, "Angle"},
      {C->PointXLabel, 15, 145, "PointX"},         {C->PointYLabel, 15, 190, "PointY"},
      {C->EdgingSizeLabel, 15, 55, "EdgingSize"},  {C->FormColorLabel, 155, 5, "Form Color"},
      {C->FontColorLabel, 15, 240, "FontColor"},   {C->EdgingColorLabel, 15, 290, "EdgingColor"},
      {C->AlphaFontLabel, 15, 340, "AlphaFont"},   {C->AlphaEdgingLabel, 15, 385, "AlphaEdging"},
      {C->TextAlignLabel, 15, 435, "Text Align"},  {C->DigitLabel, 510, 20, "47"},
      {C->ZoomLabel, 15, 515, "Zoom"},
  };
  // Only the left/top corner and the caption are checked here, not the label's size. DigitLabel's
  // "47" matches the counter's start position tested in the next strip test.
  for (const auto& L : Labels) {
    const RECT R = RectInParent(L.Label->Wnd());
    EXPECT_EQ(R.left, L.Left) << L.Caption;
    EXPECT_EQ(R.top, L.Top) << L.Caption;
    EXPECT_EQ(TextOf(L.Label->Wnd()), L.Caption);
    EXPECT_FALSE(GetWindowLongPtrA(L.Label->Wnd(), GWL_STYLE) & WS_TABSTOP);
  }
}

TEST_F(LumtuneContainer, ListsStartOnTheirEntries) {
  struct {
    HWND Wnd;
    int Left, Top, Width;
    std::string Selected;
  } const Lists[] = {
      {C->FontColorBox->Wnd(), 15, 260, 85, "White"},
      {C->EdgingColorBox->Wnd(), 15, 310, 85, "Gray"},
      {C->TextAlignBox->Wnd(), 15, 455, 85, "taLeft"},
      {C->VAlignBox->Wnd(), 15, 485, 85, "vaCenter"},
      {C->FormColorBox->Wnd(), 155, 25, 155, ""},
  };
  for (const auto& L : Lists) {
    // Every list must be 21 pixels high and as wide as its row says. The form colour box has an
    // empty Selected string, so its selection is checked further down by index instead of by text.
    const RECT Expected = {L.Left, L.Top, L.Left + L.Width, L.Top + 21};
    const RECT Actual = RectInParent(L.Wnd);
    EXPECT_TRUE(EqualRect(&Actual, &Expected)) << L.Left << "," << L.Top << ": " << Actual.right << "x"
                                               << Actual.bottom;
    if (!L.Selected.empty()) {
      EXPECT_EQ(SelectedText(L.Wnd), L.Selected);
    }
  }
  // The form colour box starts on the first entry whose value is the button face.
  const COLORREF Face = GetSysColor(COLOR_BTNFACE);
  // The scan stops at the first of 47 entries whose stored value equals the button face. If no
  // entry matches, FirstFace stays -1 and the box must then report CB_ERR, meaning nothing is
  // selected.
  int FirstFace = -1;
  for (int I = 0; I < 47 && FirstFace < 0; ++I)
    if (StoredColorValue(NamedColors[I].Value) == Face) FirstFace = I;
  EXPECT_EQ(SendMessageA(C->FormColorBox->Wnd(), CB_GETCURSEL, 0, 0), FirstFace);
  EXPECT_EQ(SendMessageA(C->TextAlignBox->Wnd(), CB_GETCOUNT, 0, 0), 3);
}

TEST_F(LumtuneContainer, TheTopStripShowsCheckBoxCounterAndButton) {
  EXPECT_EQ(TextOf(C->BrushStyleCheck->Wnd()), "Draw Form Brush Stule");
  EXPECT_EQ(SendMessageA(C->BrushStyleCheck->Wnd(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageA(C->Counter->Wnd(), UDM_GETPOS32, 0, 0), 47);
  EXPECT_EQ(TextOf(C->ImageFormButton->Wnd()), "Image Form");
  EXPECT_EQ(SendMessageA(C->ImageFormButton->Wnd(), BM_GETIMAGE, IMAGE_ICON, 0), 0) << "caption only";
  const RECT Button = RectInParent(C->ImageFormButton->Wnd());
  // The button is expected to be 110 by 20 at (535, 25), and the check box 140 by 20 at (335, 25).
  const RECT ExpectedButton = {535, 25, 645, 45};
  EXPECT_TRUE(EqualRect(&Button, &ExpectedButton));
  const RECT Check = RectInParent(C->BrushStyleCheck->Wnd());
  const RECT ExpectedCheck = {335, 25, 475, 45};
  EXPECT_TRUE(EqualRect(&Check, &ExpectedCheck));
  const RECT Counter = RectInParent(C->Counter->Wnd());
  const RECT ExpectedCounter = {470, 20, 490, 40};
  EXPECT_TRUE(EqualRect(&Counter, &ExpectedCounter)) << Counter.left << "," << Counter.top << "," << Counter.right << "," << Counter.bottom;
}

TEST_F(LumtuneContainer, TabVisitsTheSevenStopsInCreationOrderAndWraps) {
  const HWND Stops[] = {C->FormColorBox->Wnd(), C->FontColorBox->Wnd(), C->EdgingColorBox->Wnd(),
                        C->TextAlignBox->Wnd(), C->VAlignBox->Wnd(),    C->BrushStyleCheck->Wnd(),
                        C->ImageFormButton->Wnd()};
  // Focus starts on the form itself, so the first Tab lands on the first stop. Two rounds of seven
  // make the eighth Tab wrap from the button back to the form colour box.
  SetFocus(C->Form->Wnd());
  for (int Round = 0; Round < 2; ++Round)
    for (HWND Expected : Stops) {
      // Each Tab goes to whichever window holds focus at that moment, as the keyboard would
      // deliver it.
      PressKey(GetFocus(), VK_TAB);
      Pump(10);
      EXPECT_EQ(GetFocus(), Expected);
    }
  // Backwards from the first stop wraps to the last.
  SetFocus(Stops[0]);
  EXPECT_EQ(MoveFocusByTab(C->Form->Wnd(), true), Stops[6]);
}

TEST_F(LumtuneContainer, EachPropertyControlSetsItsWatermarkProperty) {
  // The cases run in order on one container, and each changes a different property, so no case's
  // expected value depends on an earlier case.
  TUMWatermark* W = C->Watermark;
  const watermark::TWatermarkSettings& Start = watermark::StartSettings;  // one step from each
  struct {
    TWinElement* Control;
    WPARAM Key;
    // The capture-less lambdas in the table convert to plain function pointers, which is why they
    // fit this field.
    double (*Read)(TUMWatermark*);
    double Expected;
  } const Cases[] = {
      {C->FontSizeBar, VK_RIGHT, [](TUMWatermark* M) { return double(M->FontSize); }, Start.FontSize + 1.0},
      {C->AngleBar, VK_RIGHT, [](TUMWatermark* M) { return M->Angle; }, Start.Angle + 1},
      {C->PointXBar, VK_LEFT, [](TUMWatermark* M) { return double(M->PointX); }, Start.PointX - 1.0},
      {C->PointYBar, VK_END, [](TUMWatermark* M) { return double(M->PointY); }, 1000},
      {C->EdgingSizeBar, VK_HOME, [](TUMWatermark* M) { return M->EdgingSize; }, 1},
      {C->AlphaFontBar, VK_RIGHT, [](TUMWatermark* M) { return double(M->AlphaFont); }, Start.AlphaFont + 1.0},
      {C->AlphaEdgingBar, VK_LEFT, [](TUMWatermark* M) { return double(M->AlphaEdging); }, Start.AlphaEdging - 1.0},
      {C->ZoomBar, VK_LEFT, [](TUMWatermark* M) { return M->Scale; }, 99 * 0.01},
      {C->TextAlignBox, VK_DOWN, [](TUMWatermark* M) { return double(M->TextAlign); }, 1},
      {C->VAlignBox, VK_DOWN, [](TUMWatermark* M) { return double(M->VAlign); }, 1},
      {C->FontColorBox, VK_HOME, [](TUMWatermark* M) { return double(M->FontColor); }, 0},
      {C->EdgingColorBox, VK_HOME, [](TUMWatermark* M) { return double(M->EdgingColor); }, 0},
  };
  for (const auto& Case : Cases) {
    Focus(Case.Control);
    PressKey(Case.Control->Wnd(), Case.Key);
    Pump(20);
    // The control's Left/Top identify which row failed, since the table rows carry no names.
    EXPECT_EQ(Case.Read(W), Case.Expected) << "control at " << Case.Control->Left << "," << Case.Control->Top;
  }
}

TEST_F(LumtuneContainer, ZoomArrivesAsARealProduct) {
  // TBM_SETPOS only moves the thumb. The WM_HSCROLL that follows, with TB_THUMBPOSITION and
  // position 55, is the notification a drag would send the form, and it is what drives the
  // watermark's Scale to 55 * 0.01.
  SendMessageA(C->ZoomBar->Wnd(), TBM_SETPOS, TRUE, 55);
  SendMessageA(C->Form->Wnd(), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 55),
               reinterpret_cast<LPARAM>(C->ZoomBar->Wnd()));
  EXPECT_EQ(C->Watermark->Scale, 55 * 0.01);
  EXPECT_EQ(C->ZoomMath->Result.Kind, dkReal);
}

// What Ctrl+C copies with each track bar at either end of its range is a command line lumstamp
// takes: lumtune's zoom at 0 copies --scale 0, its angle 360, its offsets -1000 and 1000. (One bar
// at a time: lumstamp checks each value alone; and Wine's GDI+ overflows its stack widening the
// outline at FontSize 20, PointX and PointY -1000 and EdgingSize 1 together.)
TEST_F(LumtuneContainer, WhatItCopiesAtEachTrackBarsEndsLumstampTakes) {
  // For each bar, Home and then End must reach Bar->Min and Bar->Max. The settings built at each
  // end are turned into lumstamp's command line and parsed back, and the parsed Scale must equal
  // the watermark's.
  TTrackBar* const Bars[] = {C->FontSizeBar,    C->AngleBar,     C->PointXBar,       C->PointYBar,
                             C->EdgingSizeBar, C->AlphaFontBar, C->AlphaEdgingBar, C->ZoomBar};
  for (TTrackBar* Bar : Bars) {
    Focus(Bar);
    for (const WPARAM End : {WPARAM(VK_HOME), WPARAM(VK_END)}) {
      PressKey(Bar->Wnd(), End);
      Pump(20);
      EXPECT_EQ(Bar->CurrentPosition(), End == VK_HOME ? Bar->Min : Bar->Max) << "bar at " << Bar->Top;
      // As Ctrl+C makes it: the canvas is the window's outer size.
      RECT Outer;
      GetWindowRect(C->Form->Wnd(), &Outer);
      const TStampSettings Copied =
          StampSettingsOf(*C->Watermark, Outer.right - Outer.left, Outer.bottom - Outer.top);
      int Count = 0;
      // A program name is put in front so that CommandLineToArgvW splits the options exactly as a
      // real command line; its word 0 is skipped below.
      LPWSTR* Words = CommandLineToArgvW((L"lumstamp.exe " + StampOptions(Copied)).c_str(), &Count);
      ASSERT_NE(Words, nullptr);
      std::vector<std::string> Args;
      for (int I = 1; I < Count; ++I) {
        char Utf8[1024] = {};
        // Each wide argument is converted to UTF-8 into a zero-filled 1024-byte buffer before the
        // parser sees it.
        WideCharToMultiByte(CP_UTF8, 0, Words[I], -1, Utf8, sizeof Utf8, nullptr, nullptr);
        Args.emplace_back(Utf8);
      }
      // The argument array comes from CommandLineToArgvW, which allocates it, so it is released
      // with LocalFree.
      LocalFree(Words);
      // An input and an output are appended because the parser needs a complete command before it
      // can return Run.
      Args.insert(Args.end(), {"in.jpg", "-o", "out.jpg"});
      lumstamp::TStampOptions Options;
      std::string Error;
      EXPECT_EQ(lumstamp::ParseCommandLine(Args, Options, Error), lumstamp::TParseResult::Run)
          << "bar at " << Bar->Top << ": " << Error;
      EXPECT_EQ(Options.Scale, C->Watermark->Scale);
    }
    // Back to its start, as a drag there would leave it.
    SendMessageA(Bar->Wnd(), TBM_SETPOS, TRUE, Bar->StartPosition);
    SendMessageA(C->Form->Wnd(), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, Bar->StartPosition),
                 reinterpret_cast<LPARAM>(Bar->Wnd()));
    Pump(20);
  }
}

TEST_F(LumtuneContainer, ABurstOfChangesBeforeAPaintEndsInOneDrawing) {
  inprocess::TDrawCounter Counter;
  Focus(C->FontSizeBar);
  Counter.Reset();
  // Twenty Right presses take the font size from 90 to 110. They are all in the queue before any
  // paint, and WM_PAINT is only retrieved once the queue has no other messages, so the whole burst
  // ends in a single drawing.
  PressKey(C->FontSizeBar->Wnd(), VK_RIGHT, 20);
  Pump(100);
  EXPECT_EQ(C->Watermark->FontSize, 110);
  EXPECT_EQ(Counter.Drawings(), 1);
  // A setter never draws by itself: the drawing waits for the paint.
  Counter.Reset();
  TData Value = TData::FromInteger(40);
  elements::SetDeliveryOn(true);
  // Calling the setter directly must only invalidate: nothing is drawn yet, both the form and the
  // label report an update region, and the one drawing happens in the pump that follows.
  C->Watermark->doFontSize(Value, 3);
  EXPECT_EQ(Counter.Drawings(), 0);
  EXPECT_TRUE(GetUpdateRect(C->Form->Wnd(), nullptr, FALSE));
  EXPECT_TRUE(GetUpdateRect(C->FontSizeLabel->Wnd(), nullptr, FALSE));
  Pump(50);
  EXPECT_EQ(Counter.Drawings(), 1);
}

TEST_F(LumtuneContainer, FormColourRepaintsInTheNewColourAndControlsKeepTheirs) {
  // Each entry chosen with the keyboard: the value the form stores and the colour it erases in.
  const struct {
    const char* Name;
    int Entry;
    uint32_t Stored;
    COLORREF Erased;
  } Cases[] = {
      {"Black", 0, 0x000000, RGB(0, 0, 0)},
      {"Maroon", 1, 0x000080, RGB(0x80, 0, 0)},
      {"None", 40, 0x1FFFFFFF, RGB(0xFF, 0xFF, 0xFF)},  // a 24-bit colour, not "the parent's colour"
      {"BtnFace", 24, GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNFACE)},
      {"Default", 29, 0x20000000, RGB(0, 0, 0)},
  };
  Focus(C->FormColorBox);
  for (const auto& Case : Cases) {
    // Home onto the first entry, else one step down onto the entry, as the arrow key makes it.
    if (Case.Entry > 0) SendMessageA(C->FormColorBox->Wnd(), CB_SETCURSEL, static_cast<WPARAM>(Case.Entry - 1), 0);
    PressKey(C->FormColorBox->Wnd(), Case.Entry == 0 ? VK_HOME : VK_DOWN);
    Pump(50);
    ASSERT_EQ(SelectedText(C->FormColorBox->Wnd()), Case.Name);
    EXPECT_EQ(C->Form->Color, Case.Stored) << Case.Name;
    EXPECT_EQ(inprocess::ClientPixel(C->Form->Wnd(), 700, 500), Case.Erased) << Case.Name;
    // Whatever colour the form takes, the label's own colour stays clBtnFace.
    EXPECT_EQ(C->FontSizeLabel->Color, clBtnFace) << Case.Name;
  }
  // The same colour again changes nothing: no repaint is requested.
  Pump(50);
  TData Same = TData::FromInteger(0x20000000);
  C->Form->doColor(Same, 4);
  EXPECT_FALSE(GetUpdateRect(C->Form->Wnd(), nullptr, FALSE));
}

TEST_F(LumtuneContainer, CounterStepsTheDigitLabelAndLeavesTheWatermarkAlone) {
  inprocess::TDrawCounter Counter;
  const int FontSize = C->Watermark->FontSize;
  RECT Arrows;
  GetClientRect(C->Counter->Wnd(), &Arrows);
  // The point at half the width and a quarter of the height lies in the upper arrow, and one click
  // there moves the counter from 47 to 48.
  const LPARAM UpperHalf = MAKELPARAM(Arrows.right / 2, Arrows.bottom / 4);
  PostMessageA(C->Counter->Wnd(), WM_LBUTTONDOWN, MK_LBUTTON, UpperHalf);
  PostMessageA(C->Counter->Wnd(), WM_LBUTTONUP, 0, UpperHalf);
  Pump(50);
  EXPECT_EQ(TextOf(C->DigitLabel->Wnd()), "48");
  EXPECT_EQ(C->Watermark->FontSize, FontSize);
  TData Position;
  C->Counter->Position(Position, 0);
  EXPECT_EQ(Position.ToInteger(), 48);
}

TEST_F(LumtuneContainer, CheckingTheCheckBoxChangesNothingInTheDrawing) {
  inprocess::TDrawCounter Counter;
  // BM_CLICK checks the box as a mouse click would. The explicit InvalidateRect that follows shows
  // that a repaint request does produce exactly one drawing.
  SendMessageA(C->BrushStyleCheck->Wnd(), BM_CLICK, 0, 0);
  Pump(50);
  EXPECT_EQ(SendMessageA(C->BrushStyleCheck->Wnd(), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(Counter.Drawings(), 0) << "a click requests no repaint of the form";
  InvalidateRect(C->Form->Wnd(), nullptr, TRUE);
  Pump(50);
  EXPECT_EQ(Counter.Drawings(), 1);
}

TEST_F(LumtuneContainer, PrintClientDrawsButAControlsBackgroundRequestDoesNot) {
  inprocess::TDrawCounter Counter;
  HDC Memory = CreateCompatibleDC(nullptr);
  // WM_PRINTCLIENT is sent synchronously, so the count can be read right away without pumping.
  SendMessageA(C->Form->Wnd(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(Memory), PRF_CLIENT);
  DeleteDC(Memory);
  EXPECT_EQ(Counter.Drawings(), 1);
  // A themed control asks for the background under itself with its own DC.
  HDC ControlDc = GetDC(C->BrushStyleCheck->Wnd());
  SendMessageA(C->Form->Wnd(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(ControlDc), PRF_CLIENT);
  ReleaseDC(C->BrushStyleCheck->Wnd(), ControlDc);
  EXPECT_EQ(Counter.Drawings(), 1);
}

TEST_F(LumtuneContainer, NothingIsDrawnAfterTheFormClosed) {
  inprocess::TDrawCounter Counter;
  // After WM_CLOSE, a resize, an invalidation and UpdateWindow, which sends WM_PAINT at once if
  // anything is invalid, must still draw nothing. The WM_QUIT this leaves behind is drained by
  // TearDown.
  SendMessageA(C->Form->Wnd(), WM_CLOSE, 0, 0);
  SendMessageA(C->Form->Wnd(), WM_SIZE, SIZE_RESTORED, 0);
  InvalidateRect(C->Form->Wnd(), nullptr, TRUE);
  UpdateWindow(C->Form->Wnd());
  EXPECT_EQ(Counter.Drawings(), 0);
}

TEST_F(LumtuneContainer, WindowElementsAreFreedInReverseCreationOrder) {
  // The handles are listed in creation order, form first. Only destructions of these handles are
  // kept, and they must arrive exactly reversed: the last control created is freed first and the
  // form last.
  const std::vector<HWND> Created = {
      C->Form->Wnd(),           C->FontSizeBar->Wnd(),      C->FontSizeLabel->Wnd(),  C->AngleBar->Wnd(),
      C->AngleLabel->Wnd(),     C->PointXBar->Wnd(),        C->PointXLabel->Wnd(),    C->PointYBar->Wnd(),
      C->PointYLabel->Wnd(),    C->EdgingSizeBar->Wnd(),    C->EdgingSizeLabel->Wnd(), C->FormColorBox->Wnd(),
      C->FormColorLabel->Wnd(), C->FontColorBox->Wnd(),     C->FontColorLabel->Wnd(), C->EdgingColorBox->Wnd(),
      C->EdgingColorLabel->Wnd(), C->AlphaFontBar->Wnd(),   C->AlphaFontLabel->Wnd(), C->AlphaEdgingBar->Wnd(),
      C->AlphaEdgingLabel->Wnd(), C->TextAlignBox->Wnd(),   C->TextAlignLabel->Wnd(), C->VAlignBox->Wnd(),
      C->BrushStyleCheck->Wnd(), C->Counter->Wnd(),         C->DigitLabel->Wnd(),     C->ImageFormButton->Wnd(),
      C->ZoomBar->Wnd(),        C->ZoomLabel->Wnd()};
  inprocess::TDestroyRecorder Recorder;
  delete C;
  // Nulling C makes TearDown skip both DestroyWnd and a second delete.
  C = nullptr;
  std::vector<HWND> Ours;
  for (HWND Wnd : Recorder.Destroyed)
    if (std::find(Created.begin(), Created.end(), Wnd) != Created.end()) Ours.push_back(Wnd);
  EXPECT_EQ(Ours, std::vector<HWND>(Created.rbegin(), Created.rend()));
}

}  // namespace
