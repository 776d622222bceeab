// An off-screen 32-bit bitmap with a canvas device context of its own.
#pragma once

#include <windows.h>

#include <cstdint>

class TBitmap {
 public:
  TBitmap() = default;
  ~TBitmap();
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  // Makes the bitmap Width x Height (its content is lost when the size changes).
  // Returns false when the bitmap cannot be created; the bitmap is then empty.
  bool SetSize(int Width, int Height);
  int Width() const { return Width_; }
  int Height() const { return Height_; }
  bool Empty() const { return Handle_ == nullptr; }

  // A memory DC with the bitmap selected into it, owned by the bitmap; null when empty.
  HDC CanvasDC();
  // Top-down BGRA pixels, Width * Height of them; null when empty.
  const uint32_t* Pixels() const { return Pixels_; }

  void Fill(COLORREF Color);
  // Copies the whole bitmap onto Target at (X, Y).
  void Draw(HDC Target, int X, int Y);

 private:
  void Release();

  HBITMAP Handle_ = nullptr;
  HDC Canvas_ = nullptr;
  HGDIOBJ CanvasOldBitmap_ = nullptr;
  uint32_t* Pixels_ = nullptr;  // owned by Handle_
  int Width_ = 0;
  int Height_ = 0;
};
