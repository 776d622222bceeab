// The push-to-draw container built in-process: start-up, presses, repaint and teardown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "classlib/Application.h"
#include "lumpush/umMainForm_34A8020.h"
#include "tests/inprocess/inprocess_support.h"

namespace {

using inprocess::Pump;

std::vector<uint32_t> PixelsOf(TBitmap& Bitmap) {
  // Pending GDI drawing is flushed so the pixels copied include every stroke made so far.
  GdiFlush();
  return std::vector<uint32_t>(Bitmap.Pixels(), Bitmap.Pixels() + Bitmap.Width() * Bitmap.Height());
}

// With a null rectangle, GetUpdateRect is nonzero only while part of the window still waits for
// WM_PAINT.
bool UpdatePending(HWND Wnd) { return GetUpdateRect(Wnd, nullptr, FALSE) != 0; }

class LumpushContainer : public ::testing::Test {
 protected:
  void SetUp() override {
    Container = new TClassMainForm_34A8020();
    Container->Form->Start();
    // The first paints are dispatched here, so each test starts with no update region pending.
    Pump();
  }
  void TearDown() override {
    // Null when the test has already deleted the container itself.
    if (Container) {
      Container->Form->Application()->DestroyWnd();
      delete Container;
    }
    MSG Quit;  // a test that closed the form leaves WM_QUIT behind
    while (PeekMessageA(&Quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
  // SendMessageA returns only after the button has handled the click, so a test can check its
  // effect right away.
  void Press() { SendMessageA(Container->Button->Wnd(), BM_CLICK, 0, 0); }

  inprocess::TDeliveryReset Reset;
  TClassMainForm_34A8020* Container = nullptr;
};

TEST_F(LumpushContainer, ConstructorRecordsItselfAndShowsTheWindowAtTheTopLeft) {
  EXPECT_EQ(ClassMainForm_34A8020, Container);
  HWND Main = Container->Form->Wnd();
  ASSERT_TRUE(IsWindowVisible(Main));
  RECT Outer;
  GetWindowRect(Main, &Outer);
  EXPECT_EQ(Outer.left, 0);
  EXPECT_EQ(Outer.top, 0);
  EXPECT_EQ(Outer.right - Outer.left, 939);
  EXPECT_EQ(Outer.bottom - Outer.top, 562);
  char Caption[64] = {};
  GetWindowTextA(Main, Caption, sizeof Caption);
  EXPECT_STREQ(Caption, "Lumeno v1.0");
  EXPECT_EQ(GetWindowLongPtrA(Main, GWL_STYLE) & 0x00C70000, 0x00C70000);
  // WS_EX_WINDOWEDGE is masked out, so any other extended style fails the check.
  EXPECT_EQ(GetWindowLongPtrA(Main, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(WS_EX_WINDOWEDGE), 0);
  // The application window carries the taskbar button and owns the main window.
  HWND App = Container->Form->Application()->Wnd();
  EXPECT_EQ(GetWindow(Main, GW_OWNER), App);
  EXPECT_TRUE(IsWindowVisible(App));
  GetWindowTextA(App, Caption, sizeof Caption);
  EXPECT_STREQ(Caption, "Lumeno v1.0");
  // Both windows show the program's icon as their big icon.
  const LRESULT MainIcon = SendMessageA(Main, WM_GETICON, ICON_BIG, 0);
  EXPECT_NE(MainIcon, 0);
  EXPECT_EQ(SendMessageA(App, WM_GETICON, ICON_BIG, 0), MainIcon);
}

TEST_F(LumpushContainer, ChildrenSitWhereTheyWereSetWithTheFormsColour) {
  struct {
    HWND Wnd;
    RECT Expected;
  } const Children[] = {
      {Container->Button->Wnd(), {35, 230, 35 + 55, 230 + 20}},
      {Container->PaintBox->Wnd(), {435, 35, 435 + 450, 35 + 400}},
  };
  for (const auto& Child : Children) {
    RECT R;
    GetWindowRect(Child.Wnd, &R);
    // Two points convert the screen rectangle into the main window's client coordinates, the ones
    // the children were placed in.
    MapWindowPoints(nullptr, Container->Form->Wnd(), reinterpret_cast<POINT*>(&R), 2);
    EXPECT_TRUE(EqualRect(&R, &Child.Expected)) << R.left << "," << R.top << "," << R.right << "," << R.bottom;
  }
  char Caption[16] = {};
  GetWindowTextA(Container->Button->Wnd(), Caption, sizeof Caption);
  EXPECT_STREQ(Caption, "Push");
  EXPECT_EQ(Container->Button->Color, 0xF0CAA6u);
  EXPECT_EQ(Container->PaintBox->Color, 0xF0CAA6u);
}

TEST_F(LumpushContainer, PictureStartsPlainAndImageIsAlwaysTheSameBitmap) {
  TBitmap& Picture = Container->PaintBox->Picture();
  ASSERT_EQ(Picture.Width(), 450);
  ASSERT_EQ(Picture.Height(), 400);
  for (uint32_t Pixel : PixelsOf(Picture)) ASSERT_EQ(Pixel & 0xFFFFFF, 0xC0DCC0u);  // BGRA of R C0 G DC B C0
  TData First, Second;
  Container->PaintBox->Image(First, 0);
  Container->PaintBox->Image(Second, 0);
  EXPECT_EQ(First.Kind, dkObject);
  // Image hands out the paint box's own bitmap each time, not a copy.
  EXPECT_EQ(First.ToObject(), &Picture);
  EXPECT_EQ(Second.ToObject(), &Picture);
}

TEST_F(LumpushContainer, EachPressDrawsOnceMoreAndInvalidatesThePaintBox) {
  inprocess::TDrawCounter Counter;
  TBitmap& Picture = Container->PaintBox->Picture();
  std::vector<uint32_t> Before = PixelsOf(Picture);
  for (int Press = 1; Press <= 3; ++Press) {
    // The Pump at the end of each round must have painted, so every press starts with nothing
    // pending.
    ASSERT_FALSE(UpdatePending(Container->PaintBox->Wnd()));
    this->Press();
    EXPECT_EQ(Counter.Drawings(), Press);
    EXPECT_TRUE(UpdatePending(Container->PaintBox->Wnd())) << "onDraw must refresh the paint box";
    std::vector<uint32_t> After = PixelsOf(Picture);
    // Before moves on each round, so every press has to change the picture again.
    EXPECT_NE(After, Before) << "press " << Press << " left the picture unchanged";
    Before = After;
    Pump();
    EXPECT_FALSE(UpdatePending(Container->PaintBox->Wnd()));
  }
  // Repainting copies the picture without drawing again.
  InvalidateRect(Container->Form->Wnd(), nullptr, TRUE);
  RedrawWindow(Container->Form->Wnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  Pump();
  // Three presses and a full repaint still give three drawings, and the pixels below are
  // unchanged.
  EXPECT_EQ(Counter.Drawings(), 3);
  EXPECT_EQ(PixelsOf(Picture), Before);
}

TEST_F(LumpushContainer, PressesBeforeStartOrAfterCloseReachNothing) {
  TBitmap& Picture = Container->PaintBox->Picture();
  std::vector<uint32_t> Plain = PixelsOf(Picture);
  // With delivery off the click reaches no handler and the picture stays plain.
  elements::SetDeliveryOn(false);  // as during construction
  Press();
  EXPECT_EQ(PixelsOf(Picture), Plain);
  elements::SetDeliveryOn(true);
  SendMessageA(Container->Form->Wnd(), WM_CLOSE, 0, 0);
  // Closing the form turns delivery off again, so the later press reaches nothing either.
  EXPECT_FALSE(elements::DeliveryOn());
  Press();
  EXPECT_EQ(PixelsOf(Picture), Plain);
  MSG Msg;
  EXPECT_TRUE(PeekMessageA(&Msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "closing posts WM_QUIT";
}

TEST_F(LumpushContainer, ResizeRequestInvalidatesWithoutMovingAnything) {
  HWND Main = Container->Form->Wnd();
  RECT Before;
  GetWindowRect(Main, &Before);
  // Sent directly, WM_SIZE resizes nothing; it only has to invalidate the form and both children.
  SendMessageA(Main, WM_SIZE, SIZE_RESTORED, 0);
  RECT After;
  GetWindowRect(Main, &After);
  EXPECT_TRUE(EqualRect(&Before, &After));
  EXPECT_TRUE(UpdatePending(Main));
  EXPECT_TRUE(UpdatePending(Container->Button->Wnd()));
  EXPECT_TRUE(UpdatePending(Container->PaintBox->Wnd()));
  Pump();
  EXPECT_FALSE(UpdatePending(Main));
  // The erase fills the client area with the form's colour.
  EXPECT_EQ(inprocess::ClientPixel(Main, 5, 5), static_cast<COLORREF>(0xF0CAA6));
}

TEST_F(LumpushContainer, TeardownAfterTheLoopFreesWithoutDestroyingTwice) {
  SendMessageA(Container->Form->Wnd(), WM_CLOSE, 0, 0);
  MSG Msg;
  while (GetMessageA(&Msg, nullptr, 0, 0) > 0) DispatchMessageA(&Msg);
  // Started after the loop, so it records only what DestroyWnd and the delete destroy.
  inprocess::TDestroyRecorder Recorder;
  Container->Form->Application()->DestroyWnd();
  // Each element's handle is null once its window is gone, which is what keeps the delete from
  // destroying it again.
  EXPECT_EQ(Container->Form->Wnd(), nullptr);
  EXPECT_EQ(Container->Button->Wnd(), nullptr);
  EXPECT_EQ(Container->PaintBox->Wnd(), nullptr);
  const size_t DestroyedByTheLoop = Recorder.Destroyed.size();
  EXPECT_GE(DestroyedByTheLoop, 4u);  // application window, main window, button, paint box
  delete Container;
  Container = nullptr;
  EXPECT_EQ(Recorder.Destroyed.size(), DestroyedByTheLoop) << "an element destroyed a window twice";
}

TEST_F(LumpushContainer, ElementsAreFreedInReverseCreationOrder) {
  // The handles are taken before the delete, in the reverse of the order the elements were
  // created.
  HWND Expected[] = {Container->PaintBox->Wnd(), Container->Button->Wnd(), Container->Form->Wnd(),
                     Container->Form->Application()->Wnd()};
  inprocess::TDestroyRecorder Recorder;
  delete Container;
  Container = nullptr;
  std::vector<HWND> Ours;  // the system may destroy helper windows of its own meanwhile
  for (HWND Wnd : Recorder.Destroyed)
    if (std::find(std::begin(Expected), std::end(Expected), Wnd) != std::end(Expected)) Ours.push_back(Wnd);
  EXPECT_EQ(Ours, std::vector<HWND>(std::begin(Expected), std::end(Expected)));
}

}  // namespace
