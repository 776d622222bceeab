// The GDI+ flat functions (and, on Windows, the window-DC calls) the watermark draws through,
// so that a test can put a recording layer in their place; the working path calls the real ones.
#pragma once

#include "watermark/GdiPlusFlat.h"

namespace watermark {

using gdip::ARGB;
using gdip::GpBrush;
using gdip::GpFillMode;
using gdip::GpFontCollection;
using gdip::GpFontFamily;
using gdip::GpGraphics;
using gdip::GpMatrixOrder;
using gdip::GpPath;
using gdip::GpPen;
using gdip::GpSolidFill;
using gdip::GpStatus;
using gdip::GpStringFormat;
using gdip::GpUnit;
using gdip::REAL;
using gdip::SmoothingMode;
using gdip::StringAlignment;

// One pointer per platform call, with the platform's own signature.
struct TDrawApi {
  GpStatus(LUM_GDIPAPI* CreateFromHDC)(gdip::GpDC, GpGraphics**);
  GpStatus(LUM_GDIPAPI* SetSmoothingMode)(GpGraphics*, SmoothingMode);
  GpStatus(LUM_GDIPAPI* CreateFontFamilyFromName)(const gdip::GpChar*, GpFontCollection*, GpFontFamily**);
  GpStatus(LUM_GDIPAPI* CreatePen1)(ARGB, REAL, GpUnit, GpPen**);
  GpStatus(LUM_GDIPAPI* CreateSolidFill)(ARGB, GpSolidFill**);
  GpStatus(LUM_GDIPAPI* CreateStringFormat)(gdip::INT, gdip::GpLangId, GpStringFormat**);
  GpStatus(LUM_GDIPAPI* SetStringFormatAlign)(GpStringFormat*, StringAlignment);
  GpStatus(LUM_GDIPAPI* SetStringFormatLineAlign)(GpStringFormat*, StringAlignment);
  GpStatus(LUM_GDIPAPI* ScaleWorldTransform)(GpGraphics*, REAL, REAL, GpMatrixOrder);
  GpStatus(LUM_GDIPAPI* TranslateWorldTransform)(GpGraphics*, REAL, REAL, GpMatrixOrder);
  GpStatus(LUM_GDIPAPI* RotateWorldTransform)(GpGraphics*, REAL, GpMatrixOrder);
  GpStatus(LUM_GDIPAPI* CreatePath)(GpFillMode, GpPath**);
  GpStatus(LUM_GDIPAPI* StartPathFigure)(GpPath*);
  GpStatus(LUM_GDIPAPI* AddPathStringI)(GpPath*, const gdip::GpChar*, gdip::INT, const GpFontFamily*, gdip::INT,
                                        REAL, const gdip::GpRect*, const GpStringFormat*);
  GpStatus(LUM_GDIPAPI* ClosePathFigure)(GpPath*);
  GpStatus(LUM_GDIPAPI* DrawPath)(GpGraphics*, GpPen*, GpPath*);
  GpStatus(LUM_GDIPAPI* FillPath)(GpGraphics*, GpBrush*, GpPath*);
  GpStatus(LUM_GDIPAPI* DeleteStringFormat)(GpStringFormat*);
  GpStatus(LUM_GDIPAPI* DeletePen)(GpPen*);
  GpStatus(LUM_GDIPAPI* DeletePath)(GpPath*);
  GpStatus(LUM_GDIPAPI* DeleteBrush)(GpBrush*);
  GpStatus(LUM_GDIPAPI* DeleteFontFamily)(GpFontFamily*);
  GpStatus(LUM_GDIPAPI* DeleteGraphics)(GpGraphics*);
#ifdef _WIN32
  HDC(WINAPI* GetWindowDC)(HWND);
  BOOL(WINAPI* GetWindowRect)(HWND, LPRECT);
  int(WINAPI* ReleaseDC)(HWND, HDC);
#endif
};

// The real functions of GDI+ (and user32.dll).
extern const TDrawApi RealDrawApi;

namespace detail {
extern const TDrawApi* CurrentDrawApi;
}

// The layer in use; the real functions unless a test has put another in place.
inline const TDrawApi& DrawApi() { return *detail::CurrentDrawApi; }
// Puts Api in place of the current layer (null restores the real one); returns the previous one.
const TDrawApi* SetDrawApi(const TDrawApi* Api);

}  // namespace watermark
