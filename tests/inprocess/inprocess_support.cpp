// Helpers for the in-process container tests.
#include "tests/inprocess/inprocess_support.h"

#include "classlib/Application.h"

namespace inprocess {

void Pump(int Milliseconds) {
  // The difference is cast to int so a tick count that wraps still ends the loop right: End 5 and
  // now 0xFFFFFFF0 give 21, still waiting.
  const DWORD End = GetTickCount() + static_cast<DWORD>(Milliseconds);
  do {
    ProcessMessages();
    Sleep(1);
  } while (static_cast<int>(End - GetTickCount()) > 0);
  // One more pass handles what was posted during the last sleep.
  ProcessMessages();
}

namespace {
// The hook and the replacement DrawPath are plain functions with no object pointer, so they reach
// their owner through these globals; only one recorder and one counter can be active at a time.
TDestroyRecorder* ActiveRecorder = nullptr;
int StrokeCount = 0;
const watermark::TDrawApi* ForwardTo = nullptr;

Gdiplus::GpStatus WINGDIPAPI CountingDrawPath(Gdiplus::GpGraphics* Graphics, Gdiplus::GpPen* Pen,
                                              Gdiplus::GpPath* Path) {
  ++StrokeCount;
  // Forwards to the real functions, not to whatever table was installed before this counter.
  return ForwardTo->DrawPath(Graphics, Pen, Path);
}
}  // namespace

TDestroyRecorder::TDestroyRecorder() {
  ActiveRecorder = this;
  Hook_ = SetWindowsHookExA(WH_CBT, Hook, nullptr, GetCurrentThreadId());
}

TDestroyRecorder::~TDestroyRecorder() {
  if (Hook_) UnhookWindowsHookEx(Hook_);
  ActiveRecorder = nullptr;
}

LRESULT CALLBACK TDestroyRecorder::Hook(int Code, WPARAM WParam, LPARAM LParam) {
  if (Code == HCBT_DESTROYWND && ActiveRecorder)
    ActiveRecorder->Destroyed.push_back(reinterpret_cast<HWND>(WParam));
  // Passing the notification on lets other hooks see it and the destruction go ahead.
  return CallNextHookEx(nullptr, Code, WParam, LParam);
}

TDrawCounter::TDrawCounter() : Api_(watermark::DrawApi()) {
  ForwardTo = &watermark::RealDrawApi;
  StrokeCount = 0;
  Api_.DrawPath = &CountingDrawPath;
  // The previous table is kept so the destructor can put it back.
  Previous_ = watermark::SetDrawApi(&Api_);
}

TDrawCounter::~TDrawCounter() { watermark::SetDrawApi(Previous_); }

int TDrawCounter::Drawings() const { return StrokeCount; }
void TDrawCounter::Reset() { StrokeCount = 0; }

COLORREF ClientPixel(HWND Wnd, int X, int Y) {
  RECT Client;
  GetClientRect(Wnd, &Client);
  HDC Screen = GetDC(nullptr);
  HDC Memory = CreateCompatibleDC(Screen);
  HBITMAP Bitmap = CreateCompatibleBitmap(Screen, Client.right, Client.bottom);
  HGDIOBJ Old = SelectObject(Memory, Bitmap);
  // The erase comes first so the form's colour is in the bitmap before the client paints over it;
  // the pixel is read from memory, whatever covers the window on screen.
  SendMessageA(Wnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(Memory), 0);
  SendMessageA(Wnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(Memory), PRF_CLIENT);
  const COLORREF Pixel = GetPixel(Memory, X, Y);
  SelectObject(Memory, Old);
  DeleteObject(Bitmap);
  DeleteDC(Memory);
  ReleaseDC(nullptr, Screen);
  return Pixel;
}

}  // namespace inprocess
