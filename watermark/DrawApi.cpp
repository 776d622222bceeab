// The real drawing layer of the watermark and the switch a test uses to replace it.
#include "watermark/DrawApi.h"

namespace watermark {

// Initialised by position: each entry must keep the place of its field in TDrawApi, and the three
// window-DC entries exist exactly where the struct's do, under _WIN32.
const TDrawApi RealDrawApi = {
    &gdip::GdipCreateFromHDC,
    &gdip::GdipSetSmoothingMode,
    &gdip::GdipCreateFontFamilyFromName,
    &gdip::GdipCreatePen1,
    &gdip::GdipCreateSolidFill,
    &gdip::GdipCreateStringFormat,
    &gdip::GdipSetStringFormatAlign,
    &gdip::GdipSetStringFormatLineAlign,
    &gdip::GdipScaleWorldTransform,
    &gdip::GdipTranslateWorldTransform,
    &gdip::GdipRotateWorldTransform,
    &gdip::GdipCreatePath,
    &gdip::GdipStartPathFigure,
    &gdip::GdipAddPathStringI,
    &gdip::GdipClosePathFigure,
    &gdip::GdipDrawPath,
    &gdip::GdipFillPath,
    &gdip::GdipDeleteStringFormat,
    &gdip::GdipDeletePen,
    &gdip::GdipDeletePath,
    &gdip::GdipDeleteBrush,
    &gdip::GdipDeleteFontFamily,
    &gdip::GdipDeleteGraphics,
#ifdef _WIN32
    &::GetWindowDC,
    &::GetWindowRect,
    &::ReleaseDC,
#endif
};

namespace detail {
// Set at static initialisation, so DrawApi() works with no SetDrawApi call.
const TDrawApi* CurrentDrawApi = &RealDrawApi;
}

// A test passes its own table, keeps the returned pointer and passes it back later to restore the
// previous layer.
const TDrawApi* SetDrawApi(const TDrawApi* Api) {
  const TDrawApi* Previous = detail::CurrentDrawApi;
  // Null falls back to RealDrawApi, so SetDrawApi never leaves the pointer null.
  detail::CurrentDrawApi = Api ? Api : &RealDrawApi;
  return Previous;
}

}  // namespace watermark
