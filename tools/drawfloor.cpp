// Benchmark floor of one watermark drawing: the same GDI+ call sequence as the watermark's,
// path building included, issued directly, into the push-to-draw program's 450 x 400 picture
// bitmap and onto an 858 x 614 window through its window DC. Not shipped.
// Usage: drawfloor [RUNS]. Prints the two medians in milliseconds: "bitmap window".
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "floorwatermark.h"

namespace {

double NowMs() {
  LARGE_INTEGER frequency, counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

template <class Draw>
double MedianMs(int runs, Draw draw) {
  std::vector<double> samples;
  for (int i = 0; i < runs; ++i) {
    const double start = NowMs();
    draw();
    GdiFlush();
    samples.push_back(NowMs() - start);
  }
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const ULONG_PTR gdiplus = floors::StartGdiplus();

  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = 450;
  info.bmiHeader.biHeight = -400;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC canvas = CreateCompatibleDC(nullptr);
  HGDIOBJ oldBitmap = SelectObject(canvas, bitmap);
  const RECT all = {0, 0, 450, 400};
  HBRUSH background = CreateSolidBrush(0xC0DCC0);
  FillRect(canvas, &all, background);
  DeleteObject(background);
  const double onBitmap = MedianMs(runs, [&] { floors::DrawWatermark(canvas, 450, 400, floors::kPushWatermark); });
  SelectObject(canvas, oldBitmap);
  DeleteDC(canvas);
  DeleteObject(bitmap);

  HWND window = CreateWindowExA(0, "STATIC", "floor", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_THICKFRAME, 0, 0, 858,
                                614, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  const double onWindow = MedianMs(runs, [&] { floors::DrawWatermarkOnWindow(window, floors::kPushWatermark); });
  DestroyWindow(window);

  std::printf("%.4f %.4f\n", onBitmap, onWindow);
  Gdiplus::GdiplusShutdown(gdiplus);
  return 0;
}
