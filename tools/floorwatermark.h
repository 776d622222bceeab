// The watermark drawn with direct GDI+ calls, for the benchmark's floor programs: the call
// sequence every drawing of the text needs (graphics, font family, pen, brush, string format,
// transforms, path built from the string, stroke, fill, clean-up) and nothing else.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <algorithm>

namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

namespace floors {

struct Watermark {
  const wchar_t* font;
  int style;  // GDI+ font style flags
  const wchar_t* text;
  Gdiplus::StringAlignment align, valign;
  int fontSize;
  float angle;
  int pointX, pointY;
  float scale;
  COLORREF fill, edge;  // low byte red
  unsigned fillAlpha, edgeAlpha;
  float edgeWidth;
};

// The push-to-draw program's values.
constexpr Watermark kPushWatermark = {L"Arial Black", 1, L"Watermark Text\r\nMultiline",
                                      Gdiplus::StringAlignmentCenter, Gdiplus::StringAlignmentCenter, 50, 45.0f,
                                      200, -100, 1.0f, 0xFFFFFF, 0x808080, 30, 50, 4.0f};
// The tuning program's start values.
constexpr Watermark kTuneWatermark = {L"Arial Black", 3, L"Watermark Text\r\nMultiline",
                                      Gdiplus::StringAlignmentCenter, Gdiplus::StringAlignmentCenter, 90, 0.0f,
                                      0, 0, 1.0f, 0xFFFFFF, 0x808080, 30, 70, 6.0f};

inline Gdiplus::ARGB Argb(COLORREF color, unsigned alpha) {
  return (static_cast<Gdiplus::ARGB>(alpha & 255) << 24) | (static_cast<Gdiplus::ARGB>(GetRValue(color)) << 16) |
         (static_cast<Gdiplus::ARGB>(GetGValue(color)) << 8) | GetBValue(color);
}

// One drawing into dc, laid out in a width x height rectangle at 0, 0.
inline void DrawWatermark(HDC dc, int width, int height, const Watermark& w) {
  namespace gp = Gdiplus::DllExports;
  Gdiplus::GpGraphics* graphics = nullptr;
  gp::GdipCreateFromHDC(dc, &graphics);
  gp::GdipSetSmoothingMode(graphics, Gdiplus::SmoothingModeAntiAlias);
  Gdiplus::GpFontFamily* family = nullptr;
  gp::GdipCreateFontFamilyFromName(w.font, nullptr, &family);
  Gdiplus::GpPen* pen = nullptr;
  gp::GdipCreatePen1(Argb(w.edge, w.edgeAlpha), w.edgeWidth, Gdiplus::UnitWorld, &pen);
  Gdiplus::GpSolidFill* brush = nullptr;
  gp::GdipCreateSolidFill(Argb(w.fill, w.fillAlpha), &brush);
  Gdiplus::GpStringFormat* format = nullptr;
  gp::GdipCreateStringFormat(0, 0, &format);
  gp::GdipSetStringFormatAlign(format, w.align);
  gp::GdipSetStringFormatLineAlign(format, w.valign);
  gp::GdipScaleWorldTransform(graphics, w.scale, w.scale, Gdiplus::MatrixOrderPrepend);
  gp::GdipTranslateWorldTransform(graphics, static_cast<float>(w.pointX), static_cast<float>(w.pointY),
                                  Gdiplus::MatrixOrderPrepend);
  gp::GdipRotateWorldTransform(graphics, w.angle, Gdiplus::MatrixOrderPrepend);
  Gdiplus::GpPath* path = nullptr;
  gp::GdipCreatePath(Gdiplus::FillModeWinding, &path);
  gp::GdipStartPathFigure(path);
  const Gdiplus::Rect layout(0, 0, width, height);
  gp::GdipAddPathStringI(path, w.text, -1, family, w.style, static_cast<float>(w.fontSize), &layout, format);
  gp::GdipClosePathFigure(path);
  gp::GdipDrawPath(graphics, pen, path);
  gp::GdipFillPath(graphics, brush, path);
  gp::GdipDeleteStringFormat(format);
  gp::GdipDeletePen(pen);
  gp::GdipDeletePath(path);
  gp::GdipDeleteBrush(brush);
  gp::GdipDeleteFontFamily(family);
  gp::GdipDeleteGraphics(graphics);
}

// One drawing over a whole window, frame and caption included, through its window DC.
inline void DrawWatermarkOnWindow(HWND hwnd, const Watermark& w) {
  HDC dc = GetWindowDC(hwnd);
  RECT outer{};
  GetWindowRect(hwnd, &outer);
  DrawWatermark(dc, outer.right - outer.left, outer.bottom - outer.top, w);
  ReleaseDC(hwnd, dc);
}

// Starts GDI+ for the program's lifetime.
inline ULONG_PTR StartGdiplus() {
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartup(&token, &input, nullptr);
  return token;
}

}  // namespace floors
