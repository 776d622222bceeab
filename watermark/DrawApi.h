// The GDI+ flat functions and window-DC calls the watermark draws through, so that a test can
// put a recording layer in their place; the working path calls the real functions.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <algorithm>

// The GDI+ headers of some SDKs use unqualified min and max, which NOMINMAX hides.
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

namespace watermark {

using Gdiplus::ARGB;
using Gdiplus::GpBrush;
using Gdiplus::GpFillMode;
using Gdiplus::GpFontCollection;
using Gdiplus::GpFontFamily;
using Gdiplus::GpGraphics;
using Gdiplus::GpMatrixOrder;
using Gdiplus::GpPath;
using Gdiplus::GpPen;
using Gdiplus::GpSolidFill;
using Gdiplus::GpStatus;
using Gdiplus::GpStringFormat;
using Gdiplus::GpUnit;
using Gdiplus::REAL;
using Gdiplus::SmoothingMode;
using Gdiplus::StringAlignment;

// One pointer per platform call, with the platform's own signature.
struct TDrawApi {
  GpStatus(WINGDIPAPI* CreateFromHDC)(HDC, GpGraphics**);
  GpStatus(WINGDIPAPI* SetSmoothingMode)(GpGraphics*, SmoothingMode);
  GpStatus(WINGDIPAPI* CreateFontFamilyFromName)(const WCHAR*, GpFontCollection*, GpFontFamily**);
  GpStatus(WINGDIPAPI* CreatePen1)(ARGB, REAL, GpUnit, GpPen**);
  GpStatus(WINGDIPAPI* CreateSolidFill)(ARGB, GpSolidFill**);
  GpStatus(WINGDIPAPI* CreateStringFormat)(INT, LANGID, GpStringFormat**);
  GpStatus(WINGDIPAPI* SetStringFormatAlign)(GpStringFormat*, StringAlignment);
  GpStatus(WINGDIPAPI* SetStringFormatLineAlign)(GpStringFormat*, StringAlignment);
  GpStatus(WINGDIPAPI* ScaleWorldTransform)(GpGraphics*, REAL, REAL, GpMatrixOrder);
  GpStatus(WINGDIPAPI* TranslateWorldTransform)(GpGraphics*, REAL, REAL, GpMatrixOrder);
  GpStatus(WINGDIPAPI* RotateWorldTransform)(GpGraphics*, REAL, GpMatrixOrder);
  GpStatus(WINGDIPAPI* CreatePath)(GpFillMode, GpPath**);
  GpStatus(WINGDIPAPI* StartPathFigure)(GpPath*);
  GpStatus(WINGDIPAPI* AddPathStringI)(GpPath*, const WCHAR*, INT, const GpFontFamily*, INT, REAL,
                                       const Gdiplus::Rect*, const GpStringFormat*);
  GpStatus(WINGDIPAPI* ClosePathFigure)(GpPath*);
  GpStatus(WINGDIPAPI* DrawPath)(GpGraphics*, GpPen*, GpPath*);
  GpStatus(WINGDIPAPI* FillPath)(GpGraphics*, GpBrush*, GpPath*);
  GpStatus(WINGDIPAPI* DeleteStringFormat)(GpStringFormat*);
  GpStatus(WINGDIPAPI* DeletePen)(GpPen*);
  GpStatus(WINGDIPAPI* DeletePath)(GpPath*);
  GpStatus(WINGDIPAPI* DeleteBrush)(GpBrush*);
  GpStatus(WINGDIPAPI* DeleteFontFamily)(GpFontFamily*);
  GpStatus(WINGDIPAPI* DeleteGraphics)(GpGraphics*);
  HDC(WINAPI* GetWindowDC)(HWND);
  BOOL(WINAPI* GetWindowRect)(HWND, LPRECT);
  int(WINAPI* ReleaseDC)(HWND, HDC);
};

// The real functions of gdiplus.dll and user32.dll.
extern const TDrawApi RealDrawApi;

namespace detail {
extern const TDrawApi* CurrentDrawApi;
}

// The layer in use; the real functions unless a test has put another in place.
inline const TDrawApi& DrawApi() { return *detail::CurrentDrawApi; }
// Puts Api in place of the current layer (null restores the real one); returns the previous one.
const TDrawApi* SetDrawApi(const TDrawApi* Api);

}  // namespace watermark
