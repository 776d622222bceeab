// The combo box element: line splitting, filling and start selection read back from the
// window, its closed height, and onSelect on keyboard changes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "elements/ComboBox.h"
#include "elements/MainForm.h"
#include "tests/unit/test_support.h"

using testing_support::TDeliveryScope;
using testing_support::TEventSink;

namespace {

// Callback for SplitLines: Context must point to a std::vector<std::string>, and each line is
// appended in the order SplitLines reports it.
void Collect(void* Context, const std::string& Line) {
  static_cast<std::vector<std::string>*>(Context)->push_back(Line);
}

struct TSplitCase {
  const char* Text;
  std::vector<std::string> Lines;
};

// The cases fix the splitting rules: only a CR LF pair ends an entry, a trailing CR LF adds no
// empty last entry, empty text gives no entries, two CR LF pairs in a row give an empty entry, and
// a lone LF stays inside its entry.
TEST(SplitLines, GivesTheEntriesInOrder) {
  const TSplitCase Cases[] = {
      {"taLeft\r\ntaRight\r\ntaCenter", {"taLeft", "taRight", "taCenter"}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"", {}},
      {"single", {"single"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"\r\n", {""}},
      {"lone\nfeed", {"lone\nfeed"}},
  };
  for (const TSplitCase& Case : Cases) {
    std::vector<std::string> Lines;
    SplitLines(Case.Text, &Collect, &Lines);
    EXPECT_EQ(Lines, Case.Lines) << '"' << Case.Text << '"';
  }
}

// The zeroed 256-byte buffer keeps an entry of up to 255 characters terminated, and it reads back
// as "" if the message fails.
std::string EntryText(HWND Combo, int Index) {
  char Buffer[256] = {};
  SendMessageA(Combo, CB_GETLBTEXT, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(Buffer));
  return Buffer;
}

std::vector<std::string> Entries(HWND Combo) {
  std::vector<std::string> Result;
  // If CB_GETCOUNT returns CB_ERR (-1), the loop runs zero times and the result is empty.
  const int Count = static_cast<int>(SendMessageA(Combo, CB_GETCOUNT, 0, 0));
  for (int I = 0; I < Count; ++I) Result.push_back(EntryText(Combo, I));
  return Result;
}

// Window rectangle height in screen coordinates; for a combo box this is the closed field, not the
// dropped list.
int ClosedHeight(HWND Wnd) {
  RECT Rect;
  GetWindowRect(Wnd, &Rect);
  return Rect.bottom - Rect.top;
}

// A shown main form to put the combo boxes on, shared by the suite (hiding a shown window
// costs Wine seconds), with event delivery on for each test.
class ComboBoxTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Form = testing_support::NewShownForm();
  }
  static void TearDownTestSuite() { Form.reset(); }

  // Sets a combo box up as the tuning form does, links onSelect to Sink and creates it.
  void Make(TComboBox& Box, const char* Items, const char* Text, bool ReadOnly = true) {
    // Fixed geometry: Height 21 is the closed height the drop-down test checks before and after
    // dropping.
    Box.Left = 15;
    Box.Top = 20;
    Box.Width = 85;
    Box.Height = 21;
    Box.Color = clWindow;
    Box.Items = Items;
    Box.Text = Text;
    Box.ReadOnly = ReadOnly;
    // Linked before Init, so any event fired while the window is created reaches Sink; the start
    // test expects none.
    Box.onSelect = Sink.Link();
    Box.Init();
    // Lets messages posted during creation be handled before a test reads the window back.
    ProcessMessages();
  }

  inline static std::unique_ptr<TMainForm> Form;
  TDeliveryScope Delivery{true};
  TEventSink Sink;
};

// Selected is the expected CB_GETCURSEL result, CB_ERR when nothing is selected; Shown is the
// expected window text.
struct TStartCase {
  const char* Items;
  const char* Text;
  bool ReadOnly;
  std::vector<std::string> Entries;
  int Selected;
  const char* Shown;
};

// The cases show that entries keep their given order ("zeta" before "alpha"). A read-only box
// selects entry 0 whatever Text says, so "taCenter" shows "taLeft". An empty list selects nothing,
// and an editable box selects nothing and shows Text.
TEST_F(ComboBoxTest, FillsInOrderSelectsTheFirstEntryAndFiresNothing) {
  const TStartCase Cases[] = {
      {"taLeft\r\ntaRight\r\ntaCenter", "taCenter", true, {"taLeft", "taRight", "taCenter"}, 0, "taLeft"},
      {"vaCenter\r\nvaTop\r\nvaBottom", "vaCenter", true, {"vaCenter", "vaTop", "vaBottom"}, 0, "vaCenter"},
      {"zeta\r\nalpha\r\n", "none of them", true, {"zeta", "alpha"}, 0, "zeta"},
      {"", "anything", true, {}, CB_ERR, ""},
      {"one\r\ntwo", "typed", false, {"one", "two"}, CB_ERR, "typed"},
  };
  for (const TStartCase& Case : Cases) {
    // A new box for each case, destroyed at the end of the iteration, so no case sees another's
    // entries.
    TComboBox Box(Form.get());
    Make(Box, Case.Items, Case.Text, Case.ReadOnly);
    ASSERT_NE(Box.Wnd(), nullptr);
    EXPECT_EQ(Entries(Box.Wnd()), Case.Entries) << Case.Items;
    EXPECT_EQ(SendMessageA(Box.Wnd(), CB_GETCURSEL, 0, 0), Case.Selected) << Case.Items;
    char Shown[64] = {};
    GetWindowTextA(Box.Wnd(), Shown, sizeof Shown);
    EXPECT_STREQ(Shown, Case.Shown) << Case.Items;
    EXPECT_EQ(Sink.Calls, 0) << Case.Items;
  }
}

TEST_F(ComboBoxTest, IsADropDownListTwentyOnePixelsHighWhenClosed) {
  TComboBox Box(Form.get());
  Make(Box, "taLeft\r\ntaRight\r\ntaCenter", "taCenter");
  const LONG_PTR Style = GetWindowLongPtrA(Box.Wnd(), GWL_STYLE);
  // The low two style bits choose simple (1), drop-down (2) or drop-down list (3).
  EXPECT_EQ(Style & 3, CBS_DROPDOWNLIST);
  EXPECT_EQ(Style & CBS_SORT, 0);
  EXPECT_NE(Style & WS_TABSTOP, 0);
  EXPECT_EQ(ClosedHeight(Box.Wnd()), 21);

  // Dropped, the list has room for eight entries.
  SendMessageA(Box.Wnd(), CB_SHOWDROPDOWN, TRUE, 0);
  ProcessMessages();
  RECT Dropped;
  SendMessageA(Box.Wnd(), CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&Dropped));
  const int Entry = static_cast<int>(SendMessageA(Box.Wnd(), CB_GETITEMHEIGHT, 0, 0));
  // For example, with 16-pixel entries the dropped list must be at least 128 pixels high.
  EXPECT_GE(Dropped.bottom - Dropped.top, 8 * Entry);
  SendMessageA(Box.Wnd(), CB_SHOWDROPDOWN, FALSE, 0);
  ProcessMessages();
  EXPECT_EQ(ClosedHeight(Box.Wnd()), 21);
  EXPECT_EQ(Sink.Calls, 0);
}

struct TKeyCase {
  WPARAM Key;
  int Index;
};

// From selection 0 the keys give 1, 2, 1, 0, 2; each key changes the selection, so each key must
// fire exactly once.
TEST_F(ComboBoxTest, FiresTheIndexOnEveryKeyboardChange) {
  TComboBox Box(Form.get());
  Make(Box, "taLeft\r\ntaRight\r\ntaCenter", "taCenter");
  SetFocus(Box.Wnd());
  ASSERT_EQ(GetFocus(), Box.Wnd());
  const TKeyCase Keys[] = {{VK_DOWN, 1}, {VK_DOWN, 2}, {VK_UP, 1}, {VK_HOME, 0}, {VK_END, 2}};
  int Calls = 0;
  for (const TKeyCase& Key : Keys) {
    SendMessageA(Box.Wnd(), WM_KEYDOWN, Key.Key, 0);
    // An lParam of 0xC0000000 sets the previous-state and transition bits, which marks the message
    // as a key release.
    SendMessageA(Box.Wnd(), WM_KEYUP, Key.Key, 0xC0000000);
    ProcessMessages();
    ++Calls;
    ASSERT_EQ(Sink.Calls, Calls) << "key " << Key.Key;
    EXPECT_EQ(Sink.Last.Kind, dkInteger);
    EXPECT_EQ(Sink.Last.Integer, Key.Index) << "key " << Key.Key;
    EXPECT_EQ(SendMessageA(Box.Wnd(), CB_GETCURSEL, 0, 0), Key.Index);
  }
}

}  // namespace
