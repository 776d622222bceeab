// Helpers for the in-process container tests: message pumping, a recorder of window
// destruction order, and a drawing counter in front of the real GDI+ layer.
#pragma once

#include <windows.h>

#include <vector>

#include "elements/Data.h"
#include "watermark/DrawApi.h"

namespace inprocess {

// Dispatches queued messages (paints included) for about Milliseconds.
void Pump(int Milliseconds = 50);

// Records, in order, every window destroyed on this thread while it exists.
class TDestroyRecorder {
 public:
  TDestroyRecorder();
  ~TDestroyRecorder();
  TDestroyRecorder(const TDestroyRecorder&) = delete;
  TDestroyRecorder& operator=(const TDestroyRecorder&) = delete;
  std::vector<HWND> Destroyed;

 private:
  static LRESULT CALLBACK Hook(int Code, WPARAM WParam, LPARAM LParam);
  HHOOK Hook_ = nullptr;
};

// Counts the watermark's drawings (each drawing strokes its path once) while forwarding
// every call to the real GDI+ functions.
class TDrawCounter {
 public:
  TDrawCounter();
  ~TDrawCounter();
  TDrawCounter(const TDrawCounter&) = delete;
  TDrawCounter& operator=(const TDrawCounter&) = delete;
  int Drawings() const;
  void Reset();

 private:
  watermark::TDrawApi Api_;
  const watermark::TDrawApi* Previous_;
};

// Turns event delivery off when a test ends, whatever it did.
struct TDeliveryReset {
  ~TDeliveryReset() { elements::SetDeliveryOn(false); }
};

// The colour of one pixel of a window's client area, read through PrintWindow-free means:
// the window is asked to paint into a memory bitmap with WM_PRINTCLIENT.
COLORREF ClientPixel(HWND Wnd, int X, int Y);

}  // namespace inprocess
