// The main form's painter and resize handling: the paint-event installer, the device context a
// paint is drawn with, and a resize event linked back to its own source.
#include <gtest/gtest.h>
#include <windows.h>

#include "elements/MainForm.h"
#include "tests/unit/test_support.h"
#include "watermark/umWatermark.h"

using testing_support::TDeliveryScope;
using testing_support::TEventSink;

namespace {

// A hidden main form with its windows, as a container's first block makes it.
class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Form.Width = 300;
    Form.Height = 200;
    Form.SetCaption("t");
    Form.SetBorderStyle(2);
    Form.Init();
    ASSERT_TRUE(Form.Wnd());
  }

  // A paint of the form into a memory device context, returned for comparison.
  HDC PaintWithOwnDC(UINT Message) {
    SendMessageA(Form.Wnd(), Message, reinterpret_cast<WPARAM>(Memory), PRF_CLIENT);
    return Memory;
  }
  void TearDown() override { DeleteDC(Memory); }

  TDeliveryScope Delivery{true};
  TMainForm Form;
  HDC Memory = CreateCompatibleDC(nullptr);
};

TEST_F(MainFormTest, InstallingThePaintEventAgainReplacesTheLink) {
  TEventSink First, Second;
  Form.SetOnPaint(First.Link());
  Form.SetOnPaint(Second.Link());
  Form.SetOnPaint(Second.Link(7));
  for (const UINT Message : {WM_PRINTCLIENT, WM_PAINT}) {
    Second.Calls = 0;
    PaintWithOwnDC(Message);
    EXPECT_EQ(Second.Calls, 1) << Message;
    EXPECT_EQ(Second.LastIndex, 7) << Message;
  }
  EXPECT_EQ(First.Calls, 0);
}

TEST_F(MainFormTest, APaintThatCarriesADeviceContextIsDrawnIntoIt) {
  TEventSink Sink;
  Form.SetOnPaint(Sink.Link());
  const struct {
    UINT Message;
    bool OwnDC;  // wParam carries Memory
  } Cases[] = {{WM_PAINT, true}, {WM_PRINTCLIENT, true}, {WM_PAINT, false}};
  for (const auto& Case : Cases) {
    Sink.Calls = 0;
    if (Case.OwnDC)
      PaintWithOwnDC(Case.Message);
    else
      SendMessageA(Form.Wnd(), Case.Message, 0, 0);
    ASSERT_EQ(Sink.Calls, 1) << Case.Message << " own DC " << Case.OwnDC;
    void* const Dc = Sink.Last.ToHandle();
    EXPECT_NE(Dc, nullptr);
    EXPECT_EQ(Dc == Memory, Case.OwnDC) << Case.Message << " own DC " << Case.OwnDC;
  }
}

TEST_F(MainFormTest, AResizeEventLinkedBackToItsSourceEnds) {
  // The form's resize event feeds a watermark setter, whose resize request resizes the form.
  TUMWatermark Watermark;
  Watermark.FontSize = 50;
  Watermark.Handle = elements::MakeLink<&TMainForm::Handle>(&Form, 0);
  Form.onResize = elements::MakeLink<&TUMWatermark::doFontSize>(&Watermark, 3);
  SendMessageA(Form.Wnd(), WM_SIZE, SIZE_RESTORED, 0);
  EXPECT_EQ(Watermark.FontSize, 0);  // the resize event carries no value
  // The chain left nothing behind: the next resize runs the same way.
  Watermark.FontSize = 50;
  SendMessageA(Form.Wnd(), WM_SIZE, SIZE_RESTORED, 0);
  EXPECT_EQ(Watermark.FontSize, 0);
}

}  // namespace
