// GDI fonts made from a font description.
#include "classlib/Font.h"

namespace {
int ScreenPixelsPerInch() {
  HDC Screen = GetDC(nullptr);
  const int PixelsPerInch = Screen ? GetDeviceCaps(Screen, LOGPIXELSY) : 96;
  if (Screen) ReleaseDC(nullptr, Screen);
  return PixelsPerInch;
}
}  // namespace

HFONT CreatePointFont(const char* Name, int Points, uint8_t StyleBits, uint8_t Charset) {
  // Asked once: every window element makes a font while the form is built.
  static const int PixelsPerInch = ScreenPixelsPerInch();
  return CreateFontA(-MulDiv(Points, PixelsPerInch, 72), 0, 0, 0, (StyleBits & 1) ? FW_BOLD : FW_NORMAL,
                     (StyleBits & 2) != 0, (StyleBits & 4) != 0, (StyleBits & 8) != 0, Charset,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                     Name);
}
