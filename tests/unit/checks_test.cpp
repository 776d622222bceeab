// The programming errors the checked libraries report: a window object created again with
// another class, a control created before its parent's window, a link without a target and a
// second start-up step. Each call still goes on as it does in the shipped programs.
#include <gtest/gtest.h>
#include <windows.h>

#include "classlib/Window.h"
#include "elements/Label.h"
#include "elements/MainForm.h"
#include "tests/common/check_catcher.h"
#include "tests/unit/test_support.h"

using testing_support::TCheckCatcher;
using testing_support::TDeliveryScope;
using testing_support::TEventSink;

namespace {

TEST(Checks, AWindowObjectCreatedAgainKeepsItsWindowAndReportsAnotherClass) {
  TWindow Window;
  ASSERT_TRUE(Window.CreateWnd(0, "STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr));
  const HWND First = Window.Wnd();
  const struct {
    const char* ClassName;
    size_t Failures;
  } Cases[] = {{"STATIC", 0}, {"Static", 0}, {"BUTTON", 1}};
  for (const auto& Case : Cases) {
    TCheckCatcher Catcher;
    EXPECT_TRUE(Window.CreateWnd(0, Case.ClassName, "", 0, 0, 0, 10, 10, nullptr, nullptr));
    EXPECT_EQ(Window.Wnd(), First) << Case.ClassName;
    EXPECT_EQ(Catcher.Failures.size(), Case.Failures) << Case.ClassName;
  }
}

TEST(Checks, AControlBeforeItsParentsWindowIsReportedAndGetsNone) {
  TMainForm Form;  // not initialised: no window yet
  TLabel Label(&Form);
  Label.Caption = "early";
  TCheckCatcher Catcher;
  Label.Init();
  EXPECT_EQ(Label.Wnd(), nullptr);
  ASSERT_EQ(Catcher.Failures.size(), 1u);
  EXPECT_NE(Catcher.Failures[0].find("parent"), std::string::npos) << Catcher.Failures[0];
}

TEST(Checks, ALinkWithoutTargetIsReported) {
  TCheckCatcher Catcher;
  const TEventLink Link = elements::MakeLink<&TEventSink::Take>(nullptr, 2);
  EXPECT_EQ(Catcher.Failures.size(), 1u);
  TEventSink Sink;
  elements::MakeLink<&TEventSink::Take>(&Sink, 2);
  EXPECT_EQ(Catcher.Failures.size(), 1u);
  (void)Link;
}

TEST(Checks, ASecondStartUpStepIsReported) {
  TDeliveryScope Delivery(false);
  TMainForm Form;
  Form.Visible = false;  // nothing to show: the steps run without windows appearing
  Form.SetCaption("t");
  Form.SetBorderStyle(2);
  Form.Init();
  TCheckCatcher Catcher;
  Form.Start();
  EXPECT_TRUE(Catcher.Failures.empty());
  EXPECT_TRUE(elements::DeliveryOn());
  Form.Start();
  EXPECT_EQ(Catcher.Failures.size(), 1u);
}

}  // namespace
