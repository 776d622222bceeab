// The off-screen bitmap: a top-down 32-bit DIB section and its canvas DC.
#include "classlib/Bitmap.h"

#include <cstdint>

// The window is destroyed first, while the DC and the DIB section it may be showing are still
// alive.
TBitmap::~TBitmap() { Release(); }

// Undoes SetSize and CanvasDC: the old bitmap goes back into the canvas DC before that DC is
// deleted, so the DIB section is selected nowhere when DeleteObject frees it together with its
// pixels. Afterwards the object is empty, and CanvasDC would build a fresh DC.
void TBitmap::Release() {
  if (Canvas_) {
    SelectObject(Canvas_, CanvasOldBitmap_);
    DeleteDC(Canvas_);
    Canvas_ = nullptr;
    CanvasOldBitmap_ = nullptr;
  }
  if (Handle_) DeleteObject(Handle_);
  Handle_ = nullptr;
  Pixels_ = nullptr;
  Width_ = Height_ = 0;
}

bool TBitmap::SetSize(int Width, int Height) {
  // The same size keeps the bitmap and its pixels; any other size releases first, so a rejected or
  // failing size leaves the bitmap empty.
  if (Handle_ && Width == Width_ && Height == Height_) return true;
  Release();
  if (Width <= 0 || Height <= 0) return false;
  BITMAPINFO Info = {};
  Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  Info.bmiHeader.biWidth = Width;
  Info.bmiHeader.biHeight = -Height;  // top-down
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 32;
  Info.bmiHeader.biCompression = BI_RGB;
  void* Bits = nullptr;
  Handle_ = CreateDIBSection(nullptr, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
  if (!Handle_) return false;
  // The bits belong to the section, so Release frees them through Handle_ and only clears this
  // pointer.
  Pixels_ = static_cast<uint32_t*>(Bits);
  Width_ = Width;
  Height_ = Height;
  return true;
}

HDC TBitmap::CanvasDC() {
  if (!Handle_) return nullptr;
  if (!Canvas_) {
    // Made on first use and kept until Release.
    Canvas_ = CreateCompatibleDC(nullptr);
    if (!Canvas_) return nullptr;
    CanvasOldBitmap_ = SelectObject(Canvas_, Handle_);
  }
  return Canvas_;
}

void TBitmap::Fill(COLORREF Color) {
  if (!Handle_) return;
  GdiFlush();  // finish any pending GDI drawing before touching the bits
  // COLORREF keeps red in the low byte while the pixel keeps blue there, so RGB(255, 128, 0)
  // becomes 0x00FF8000, with alpha left at zero.
  const uint32_t Pixel = (GetRValue(Color) << 16) | (GetGValue(Color) << 8) | GetBValue(Color);
  const size_t Count = static_cast<size_t>(Width_) * static_cast<size_t>(Height_);
  for (size_t I = 0; I < Count; ++I) Pixels_[I] = Pixel;
}

void TBitmap::Draw(HDC Target, int X, int Y) {
  HDC Source = CanvasDC();
  if (!Source || !Target) return;
  // Goes through CanvasDC, so an empty bitmap or a null target copies nothing.
  BitBlt(Target, X, Y, Width_, Height_, Source, 0, 0, SRCCOPY);
}
