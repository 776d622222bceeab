// The window base: which windows answer with an object of ours, and that a foreign window's
// own user data is never taken for one.
#include <gtest/gtest.h>
#include <windows.h>

#include "elements/Label.h"
#include "elements/MainForm.h"
#include "tests/unit/test_support.h"

namespace {

TEST(WindowObject, OnlyWindowsMadeByTheLibraryAnswerWithTheirObject) {
  std::unique_ptr<TMainForm> Form = testing_support::NewShownForm();
  TLabel Label(Form.get());
  Label.Caption = "x";
  Label.Init();
  testing_support::TTestWindow Foreign;  // keeps a pointer of its own in its user data

  const struct {
    const char* What;
    HWND Wnd;
    TWindow* Expected;
  } Cases[] = {
      {"main form", Form->Wnd(), Form.get()},
      {"label", Label.Wnd(), &Label},
      {"foreign window with user data", Foreign.Handle(), nullptr},
      {"no window", nullptr, nullptr},
  };
  for (const auto& Case : Cases) EXPECT_EQ(TWindow::FromHandle(Case.Wnd), Case.Expected) << Case.What;

  const HWND Gone = Label.Wnd();
  Label.DestroyWnd();
  EXPECT_EQ(Label.Wnd(), nullptr);
  EXPECT_EQ(TWindow::FromHandle(Gone), nullptr);
}

TEST(WindowObject, NotificationOfAForeignChildGoesToTheFormAlone) {
  std::unique_ptr<TMainForm> Form = testing_support::NewShownForm();
  // A child the library did not make, whose user data is no object at all: reflecting its
  // notifications to it would crash.
  HWND Foreign = CreateWindowExA(0, "BUTTON", "b", WS_CHILD | WS_VISIBLE, 0, 0, 40, 20, Form->Wnd(),
                                 reinterpret_cast<HMENU>(7), GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(Foreign, nullptr);
  SetWindowLongPtrA(Foreign, GWLP_USERDATA, 1);

  EXPECT_EQ(SendMessageA(Form->Wnd(), WM_COMMAND, MAKEWPARAM(7, BN_CLICKED), reinterpret_cast<LPARAM>(Foreign)), 0);
  HDC Dc = GetDC(Foreign);
  // Answered by the form's class: the default colours, not an element's own brush.
  EXPECT_EQ(SendMessageA(Form->Wnd(), WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(Dc), reinterpret_cast<LPARAM>(Foreign)),
            DefWindowProcA(Form->Wnd(), WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(Dc), reinterpret_cast<LPARAM>(Foreign)));
  ReleaseDC(Foreign, Dc);
  DestroyWindow(Foreign);
}

}  // namespace
