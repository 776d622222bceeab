// The control elements on a real main form under real messages: track bar, label, check box
// and up-down, their start state and the events that user input makes them fire.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "classlib/Application.h"
#include "elements/CheckBox.h"
#include "elements/Label.h"
#include "elements/MainForm.h"
#include "elements/TrackBar.h"
#include "elements/UpDown.h"
#include "tests/unit/test_support.h"

using testing_support::TDeliveryScope;
using testing_support::TEventSink;

namespace {

// A shown main form with delivery on, the parent of the control under test.
class Controls : public ::testing::Test {
 protected:
  // The form is given a size, initialised and shown before any test body runs, so each control
  // below is created under a parent that already has a window; processing messages here lets the
  // show finish before input is simulated.
  void SetUp() override {
    Form.Width = 400;
    Form.Height = 300;
    Form.SetCaption("t");
    Form.SetBorderStyle(2);
    Form.Init();
    ShowWindow(Form.Wnd(), SW_SHOW);
    ProcessMessages();
  }

  // Members are built in declaration order, so delivery is switched on before the form exists and
  // the form is destroyed first, while delivery is still on.
  TDeliveryScope Delivery{true};
  TMainForm Form;
};

// Tests mask the returned bits with the control's own flags, so the full style value never has to
// match exactly.
LONG_PTR StyleOf(HWND Wnd) { return GetWindowLongPtrA(Wnd, GWL_STYLE); }

// A child's rectangle in its parent's client coordinates.
RECT PlaceOf(HWND Wnd) {
  // GetWindowRect gives screen coordinates; mapping from the desktop (nullptr) to the parent
  // converts them. A RECT is laid out as two POINTs, so a count of 2 converts both corners.
  RECT Rect;
  GetWindowRect(Wnd, &Rect);
  MapWindowPoints(nullptr, GetParent(Wnd), reinterpret_cast<POINT*>(&Rect), 2);
  return Rect;
}

// The extent of Text in the window's own font, measured independently of the label.
SIZE TextExtent(HWND Wnd, const std::string& Text) {
  HDC Dc = GetDC(Wnd);
  // The font the window reports is selected into its DC, so the measurement uses the font the
  // control actually draws with.
  HGDIOBJ Old = SelectObject(Dc, reinterpret_cast<HGDIOBJ>(SendMessageA(Wnd, WM_GETFONT, 0, 0)));
  SIZE Size = {};
  GetTextExtentPoint32A(Dc, Text.c_str(), static_cast<int>(Text.size()), &Size);
  // The old object is restored before the DC is released, so the DC is not handed back with the
  // window's font still selected.
  SelectObject(Dc, Old);
  ReleaseDC(Wnd, Dc);
  return Size;
}

std::string WindowText(HWND Wnd) {
  // The zero-filled buffer yields an empty string if GetWindowTextA copies nothing; text of 256
  // bytes or more is cut short.
  char Buffer[256] = {};
  GetWindowTextA(Wnd, Buffer, sizeof Buffer);
  return Buffer;
}

// An event sink that keeps every position it is given.
struct TPositionLog {
  // The vector is owned by the test and must outlive every event delivered to this sink.
  std::vector<int>* Positions;
  void Take(TData& Data, uint16_t) { Positions->push_back(Data.ToInteger()); }
};

void PostClick(HWND Wnd, int X, int Y) {
  // The messages are posted rather than sent, so they reach the control through the queue as real
  // input does; X and Y are in Wnd's client coordinates.
  PostMessageA(Wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(X, Y));
  PostMessageA(Wnd, WM_LBUTTONUP, 0, MAKELPARAM(X, Y));
  ProcessMessages();
}

// [SECTION] Track bar

TEST_F(Controls, TrackBarStartsWithItsRangePositionAndLookAndFiresNothing) {
  TTrackBar Track(&Form);
  TEventSink Sink;
  Track.onPosition = Sink.Link();
  Track.Left = 10;
  Track.Top = 25;
  Track.Width = 100;
  Track.Height = 30;
  Track.Min = 20;
  Track.Max = 150;
  Track.StartPosition = 90;
  Track.Init();
  ProcessMessages();

  HWND Wnd = Track.Wnd();
  ASSERT_NE(Wnd, nullptr);
  EXPECT_EQ(SendMessageA(Wnd, TBM_GETRANGEMIN, 0, 0), 20);
  EXPECT_EQ(SendMessageA(Wnd, TBM_GETRANGEMAX, 0, 0), 150);
  EXPECT_EQ(SendMessageA(Wnd, TBM_GETPOS, 0, 0), 90);
  EXPECT_EQ(Track.CurrentPosition(), 90);
  // The thumb length stays at exactly 16, which the fixed-length style checked below allows.
  EXPECT_EQ(SendMessageA(Wnd, TBM_GETTHUMBLENGTH, 0, 0), 16);
  const LONG_PTR Style = StyleOf(Wnd);
  EXPECT_TRUE(Style & TBS_NOTICKS);
  EXPECT_TRUE(Style & TBS_FIXEDLENGTH);
  EXPECT_FALSE(Style & TBS_VERT);
  EXPECT_FALSE(Style & WS_TABSTOP);
  // Setting range and start position during Init must not be mistaken for a user move.
  EXPECT_EQ(Sink.Calls, 0);
}

TEST_F(Controls, TrackBarKeysFireOnPositionOnceWithTheNewPosition) {
  TTrackBar Track(&Form);
  TEventSink Position, Start, End;
  Track.onPosition = Position.Link();
  Track.onStartMove = Start.Link();
  Track.onEndMove = End.Link();
  Track.Width = 100;
  Track.Height = 30;
  Track.Max = 10;
  Track.Init();
  HWND Wnd = Track.Wnd();
  // The page size is read from the control, not assumed, so the Page Down and Page Up expectations
  // follow whatever step it uses.
  const int Page = static_cast<int>(SendMessageA(Wnd, TBM_GETPAGESIZE, 0, 0));
  const struct {
    WPARAM Key;
    int Expected;
  } Cases[] = {{VK_RIGHT, 6}, {VK_LEFT, 4}, {VK_DOWN, 6}, {VK_UP, 4}, {VK_NEXT, 5 + Page},
               {VK_PRIOR, 5 - Page}, {VK_END, 10}, {VK_HOME, 0}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(testing::Message() << "key " << Case.Key);
    // Each key starts from position 5, so each case is independent of the one before.
    SendMessageA(Wnd, TBM_SETPOS, TRUE, 5);
    // The sinks are cleared after the reset, so only the calls caused by the key are counted.
    Position = TEventSink();
    Start = TEventSink();
    End = TEventSink();
    // The key messages are sent straight to the bar's window procedure, so the bar needs no
    // keyboard focus.
    SendMessageA(Wnd, WM_KEYDOWN, Case.Key, 0);
    SendMessageA(Wnd, WM_KEYUP, Case.Key, 0);  // TB_ENDTRACK: no further onPosition
    ProcessMessages();
    EXPECT_EQ(SendMessageA(Wnd, TBM_GETPOS, 0, 0), Case.Expected);
    EXPECT_EQ(Position.Calls, 1);
    EXPECT_EQ(Position.Last.Kind, dkInteger);
    EXPECT_EQ(Position.Last.Integer, Case.Expected);
    EXPECT_EQ(Start.Calls, 1);
    EXPECT_EQ(End.Calls, 1);
    EXPECT_EQ(End.Last.Integer, Case.Expected);
  }
}

TEST_F(Controls, TrackBarThumbDragFiresEachStepAndTheFinalPosition) {
  TTrackBar Track(&Form);
  TEventSink Position, End;
  Track.onPosition = Position.Link();
  Track.onEndMove = End.Link();
  Track.Width = 200;
  Track.Height = 30;
  Track.Max = 100;
  Track.StartPosition = 10;
  Track.Init();
  HWND Wnd = Track.Wnd();
  RECT Thumb;
  SendMessageA(Wnd, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&Thumb));
  // The centre of the thumb rectangle, in the bar's client coordinates, makes the press grab the
  // thumb and not page the bar.
  const int X = (Thumb.left + Thumb.right) / 2, Y = (Thumb.top + Thumb.bottom) / 2;
  PostMessageA(Wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(X, Y));
  PostMessageA(Wnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(X + 30, Y));
  PostMessageA(Wnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(X + 60, Y));
  PostMessageA(Wnd, WM_LBUTTONUP, 0, MAKELPARAM(X + 60, Y));
  ProcessMessages();

  const int Final = static_cast<int>(SendMessageA(Wnd, TBM_GETPOS, 0, 0));
  EXPECT_GT(Final, 10);
  // This is a lower bound because the number of intermediate notifications depends on how the
  // control handles the moves.
  EXPECT_GE(Position.Calls, 3);  // two drag steps and the final thumb position
  EXPECT_EQ(Position.Last.Integer, Final);
  EXPECT_EQ(End.Calls, 1);
}

TEST_F(Controls, TrackBarFiresForEveryScrollCodeButTheEndOfAMove) {
  TTrackBar Track(&Form);
  TEventSink Sink;
  Track.onPosition = Sink.Link();
  Track.Width = 100;
  Track.Height = 30;
  Track.Max = 50;
  Track.Init();
  const struct {
    WORD Code;
    int Calls;
  } Cases[] = {{TB_LINEUP, 1},   {TB_LINEDOWN, 1}, {TB_PAGEUP, 1}, {TB_PAGEDOWN, 1},  {TB_THUMBTRACK, 1},
               {TB_THUMBPOSITION, 1}, {TB_TOP, 1}, {TB_BOTTOM, 1}, {TB_ENDTRACK, 0}};
  // The position starts at 3 and is pre-incremented, so the cases use 4 to 12 and each differs
  // from the one before; a stale value would therefore show.
  int Position = 3;
  for (const auto& Case : Cases) {
    SCOPED_TRACE(testing::Message() << "code " << Case.Code);
    SendMessageA(Track.Wnd(), TBM_SETPOS, TRUE, ++Position);
    Sink = TEventSink();
    // The scroll notification goes to the form with the bar's handle as lParam, so the form must
    // route it to the matching control.
    SendMessageA(Form.Wnd(), WM_HSCROLL, MAKEWPARAM(Case.Code, Position), reinterpret_cast<LPARAM>(Track.Wnd()));
    EXPECT_EQ(Sink.Calls, Case.Calls);
    if (Case.Calls) {
      // The high word of wParam and the bar's own position are equal here, so this check cannot
      // tell which of the two the event reports.
      EXPECT_EQ(Sink.Last.Integer, Position);
    }
  }
}

// [SECTION] Label

TEST_F(Controls, LabelDoTextShowsEachKindAsText) {
  TLabel Label(&Form);
  Label.Caption = "start";
  Label.Init();
  int Object = 0;
  const struct {
    TData Value;
    const char* Text;
  } Cases[] = {
      {TData::FromInteger(47), "47"},       {TData::FromInteger(-1000), "-1000"},
      {TData::FromReal(0.55), "0.55"},      {TData::FromReal(2.0), "2"},
      {TData::FromString("a b&c"), "a b&c"}, {TData(), ""},
      {TData::FromObject(&Object), ""},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    // A copy is passed because doText takes a non-const reference.
    TData Value = Case.Value;
    // A real with no fraction (2.0) prints as "2"; an empty value and an object both print as an
    // empty caption.
    Label.doText(Value, 0);
    EXPECT_EQ(Label.Caption, Case.Text);
    EXPECT_EQ(WindowText(Label.Wnd()), Case.Text);
  }
}

TEST_F(Controls, LabelTakesTheSizeOfEachCaptionAndKeepsItsPlace) {
  TLabel Label(&Form);
  Label.Left = 15;
  Label.Top = 5;
  Label.Width = 45;  // the designed size gives way to the text's
  Label.Height = 17;
  Label.Caption = "FontSize";
  Label.Init();
  HWND Wnd = Label.Wnd();
  ASSERT_NE(Wnd, nullptr);
  // SS_TYPEMASK isolates the static control's type, which is not a single bit flag.
  EXPECT_TRUE((StyleOf(Wnd) & SS_TYPEMASK) == SS_LEFT);
  EXPECT_TRUE(StyleOf(Wnd) & SS_NOPREFIX);

  // The first entry checks the size Init gave; the others set a new caption each.
  const char* Captions[] = {nullptr, "A much longer caption than before", "x", "47"};
  LONG Widths[4] = {};
  for (int I = 0; I < 4; ++I) {
    if (Captions[I]) Label.SetCaption(Captions[I]);
    SCOPED_TRACE(Label.Caption);
    const SIZE Text = TextExtent(Wnd, Label.Caption);
    const RECT Place = PlaceOf(Wnd);
    EXPECT_EQ(Place.left, 15);
    EXPECT_EQ(Place.top, 5);
    // Both width and height must equal the text extent exactly, so the label is sized to its
    // caption while keeping its top-left corner.
    EXPECT_EQ(Place.right - Place.left, Text.cx);
    EXPECT_EQ(Place.bottom - Place.top, Text.cy);
    EXPECT_EQ(Label.Width, Text.cx);
    EXPECT_EQ(Label.Left, 15);
    Widths[I] = Place.right - Place.left;
  }
  // The width grows with the long caption and then shrinks with "x", so the size follows each
  // caption rather than only growing.
  EXPECT_GT(Widths[1], Widths[0]);
  EXPECT_LT(Widths[2], Widths[1]);
}

TEST_F(Controls, LabelAndCheckBoxPaintTheirOwnColour) {
  TLabel Label(&Form);
  Label.Caption = "Zoom";
  Label.Color = 0x0000FF;
  Label.Init();
  TCheckBox Box(&Form);
  Box.Caption = "Draw Form Brush Stule";
  Box.Init();  // no colour of its own: the form's
  const struct {
    HWND Wnd;
    COLORREF Expected;
  } Cases[] = {{Label.Wnd(), RGB(255, 0, 0)}, {Box.Wnd(), GetSysColor(COLOR_BTNFACE)}};
  for (const auto& Case : Cases) {
    HDC Dc = CreateCompatibleDC(nullptr);
    // The DC starts with an unusual colour, so a handler that never sets the background colour
    // fails the check below.
    SetBkColor(Dc, RGB(1, 2, 3));
    const LRESULT Brush = SendMessageA(Form.Wnd(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(Dc),
                                       reinterpret_cast<LPARAM>(Case.Wnd));
    // A non-zero result is the brush the form hands back for painting the control.
    EXPECT_NE(Brush, 0);
    EXPECT_EQ(GetBkColor(Dc), Case.Expected);
    DeleteDC(Dc);
  }
}

// [SECTION] Check box

TEST_F(Controls, CheckBoxStartsInItsStateAndFiresNothing) {
  for (const bool State : {false, true}) {
    SCOPED_TRACE(State);
    // A fresh box is made for each state and destroyed at the end of the iteration, so no events
    // carry over.
    TCheckBox Box(&Form);
    TEventSink Sink;
    Box.onCheck = Sink.Link();
    Box.Caption = "Draw Form Brush Stule";
    Box.State = State;
    Box.Init();
    ProcessMessages();
    ASSERT_NE(Box.Wnd(), nullptr);
    EXPECT_EQ((StyleOf(Box.Wnd()) & BS_TYPEMASK), BS_AUTOCHECKBOX);
    EXPECT_TRUE(StyleOf(Box.Wnd()) & WS_TABSTOP);
    EXPECT_EQ(WindowText(Box.Wnd()), "Draw Form Brush Stule");
    EXPECT_EQ(SendMessageA(Box.Wnd(), BM_GETCHECK, 0, 0), State ? BST_CHECKED : BST_UNCHECKED);
    TData Checked;
    // Checked reports the state as an integer, 1 for checked and 0 for unchecked.
    Box.Checked(Checked, 0);
    EXPECT_EQ(Checked.Kind, dkInteger);
    EXPECT_EQ(Checked.Integer, State ? 1 : 0);
    EXPECT_EQ(Sink.Calls, 0);
  }
}

TEST_F(Controls, CheckBoxFiresTheToggledStateAfterEachClick) {
  // Two ways a user toggles the box: a mouse click (BM_CLICK) and the space bar.
  const bool ByKey[] = {false, true};
  for (const bool Key : ByKey) {
    SCOPED_TRACE(Key ? "space bar" : "click");
    TCheckBox Box(&Form);
    TEventSink Check, Click;
    Box.onCheck = Check.Link();
    Box.onClick = Click.Link();
    Box.Width = 140;  // a click counts only inside the box
    Box.Height = 20;
    Box.Init();
    // From unchecked, three toggles give 1, 0 and 1; each event must carry the state after that
    // toggle.
    for (const int Expected : {1, 0, 1}) {
      if (Key) {
        SendMessageA(Box.Wnd(), WM_KEYDOWN, VK_SPACE, 0);
        SendMessageA(Box.Wnd(), WM_KEYUP, VK_SPACE, 0);
      } else {
        SendMessageA(Box.Wnd(), BM_CLICK, 0, 0);
      }
      ProcessMessages();
      EXPECT_EQ(Check.Last.Kind, dkInteger);
      EXPECT_EQ(Check.Last.Integer, Expected);
      // onClick carries the same toggled state as onCheck.
      EXPECT_EQ(Click.Last.Integer, Expected);
      TData Checked;
      Box.Checked(Checked, 0);
      EXPECT_EQ(Checked.Integer, Expected);
    }
    EXPECT_EQ(Check.Calls, 3);
    EXPECT_EQ(Click.Calls, 3);
  }
}

// [SECTION] Up-down

TEST_F(Controls, UpDownStartsWithItsRangePositionAndStepAndFiresNothing) {
  TUpDown Up(&Form);
  TEventSink Sink;
  Up.onPosition = Sink.Link();
  Up.Left = 470;
  Up.Top = 20;
  Up.Width = 20;
  Up.Height = 20;
  Up.Min = 0;
  Up.Max = 52;
  Up.StartPosition = 47;
  Up.Init();
  ProcessMessages();
  HWND Wnd = Up.Wnd();
  ASSERT_NE(Wnd, nullptr);
  // A 20 by 20 control at (470, 20) gives {470, 20, 490, 40}; the position is kept even though it
  // lies past the form's 400-pixel width.
  const RECT Place = PlaceOf(Wnd), Expected = {470, 20, 490, 40};
  EXPECT_TRUE(EqualRect(&Place, &Expected)) << Place.right - Place.left << "x" << Place.bottom - Place.top;
  int Min = -1, Max = -1;
  SendMessageA(Wnd, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&Min), reinterpret_cast<LPARAM>(&Max));
  EXPECT_EQ(Min, 0);
  EXPECT_EQ(Max, 52);
  EXPECT_EQ(SendMessageA(Wnd, UDM_GETPOS32, 0, 0), 47);
  UDACCEL Accel[2] = {};
  // A single acceleration entry with nSec 0 and nInc 1 means every step is 1, however long an
  // arrow is held.
  EXPECT_EQ(SendMessageA(Wnd, UDM_GETACCEL, 2, reinterpret_cast<LPARAM>(Accel)), 1);
  EXPECT_EQ(Accel[0].nSec, 0u);
  EXPECT_EQ(Accel[0].nInc, 1u);
  // Without a buddy there is no text window to update, which matches the absent buddy styles
  // checked next.
  EXPECT_EQ(SendMessageA(Wnd, UDM_GETBUDDY, 0, 0), 0);
  const LONG_PTR Style = StyleOf(Wnd);
  EXPECT_FALSE(Style & (UDS_HORZ | UDS_SETBUDDYINT | UDS_AUTOBUDDY | WS_TABSTOP));
  TData Position;
  Up.Position(Position, 0);
  EXPECT_EQ(Position.Kind, dkInteger);
  EXPECT_EQ(Position.Integer, 47);
  EXPECT_EQ(Sink.Calls, 0);
}

TEST_F(Controls, UpDownArrowClickFiresOnceWithTheNewPositionUnlessAtTheEnd) {
  const struct {
    int Start;
    bool Up;
    int Expected;
    int Calls;
  } Cases[] = {{47, true, 48, 1}, {47, false, 46, 1}, {52, true, 52, 0}, {0, false, 0, 0}, {51, true, 52, 1}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.Start << (Case.Up ? " up" : " down"));
    TUpDown Up(&Form);
    TEventSink Sink;
    Up.onPosition = Sink.Link();
    Up.Left = 470;
    Up.Top = 20;
    Up.Width = 20;
    Up.Height = 20;
    Up.Max = 52;
    Up.StartPosition = Case.Start;
    Up.Init();
    ProcessMessages();
    PostClick(Up.Wnd(), 10, Case.Up ? 5 : 15);  // upper half: up arrow; lower half: down arrow
    TData Position;
    Up.Position(Position, 0);
    EXPECT_EQ(Position.Integer, Case.Expected);
    EXPECT_EQ(Sink.Calls, Case.Calls);
    if (Case.Calls) {
      EXPECT_EQ(Sink.Last.Integer, Case.Expected);
    }
  }
}

TEST_F(Controls, UpDownHeldArrowFiresEachRepeatedStepAndNothingAtTheEnd) {
  TUpDown Up(&Form);
  std::vector<int> Fired;
  TPositionLog Log{&Fired};
  Up.onPosition = elements::MakeLink<&TPositionLog::Take>(&Log, 0);
  Up.Width = 20;
  Up.Height = 20;
  Up.Max = 52;
  Up.StartPosition = 40;
  Up.Init();
  // Only the press is posted, so the arrow stays held and the control repeats steps until the
  // release is posted below.
  PostMessageA(Up.Wnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 5));
  // Hold until the range end, then a little longer: the repeats there change nothing.
  const DWORD Begin = GetTickCount();
  DWORD ReachedEnd = 0;
  // The loop stops after 5 seconds at most, or 300 ms after 52 is reached. The unsigned DWORD
  // subtraction gives the right elapsed time even if the tick count wraps.
  while (GetTickCount() - Begin < 5000 && (!ReachedEnd || GetTickCount() - ReachedEnd < 300)) {
    ProcessMessages();
    if (!ReachedEnd && Up.CurrentPosition() == 52) ReachedEnd = GetTickCount();
    Sleep(10);
  }
  PostMessageA(Up.Wnd(), WM_LBUTTONUP, 0, MAKELPARAM(10, 5));
  ProcessMessages();

  ASSERT_EQ(Up.CurrentPosition(), 52);
  std::vector<int> Steps;
  // Each position from 41 to 52 must be reported once and in order: no step may be skipped, and
  // the repeats at the end must add nothing.
  for (int Position = 41; Position <= 52; ++Position) Steps.push_back(Position);
  EXPECT_EQ(Fired, Steps);
}

}  // namespace
