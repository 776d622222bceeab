// The real drawing layer of the watermark and the switch a test uses to replace it.
#include "watermark/DrawApi.h"

namespace watermark {

namespace gp = Gdiplus::DllExports;

const TDrawApi RealDrawApi = {
    &gp::GdipCreateFromHDC,
    &gp::GdipSetSmoothingMode,
    &gp::GdipCreateFontFamilyFromName,
    &gp::GdipCreatePen1,
    &gp::GdipCreateSolidFill,
    &gp::GdipCreateStringFormat,
    &gp::GdipSetStringFormatAlign,
    &gp::GdipSetStringFormatLineAlign,
    &gp::GdipScaleWorldTransform,
    &gp::GdipTranslateWorldTransform,
    &gp::GdipRotateWorldTransform,
    &gp::GdipCreatePath,
    &gp::GdipStartPathFigure,
    &gp::GdipAddPathStringI,
    &gp::GdipClosePathFigure,
    &gp::GdipDrawPath,
    &gp::GdipFillPath,
    &gp::GdipDeleteStringFormat,
    &gp::GdipDeletePen,
    &gp::GdipDeletePath,
    &gp::GdipDeleteBrush,
    &gp::GdipDeleteFontFamily,
    &gp::GdipDeleteGraphics,
    &::GetWindowDC,
    &::GetWindowRect,
    &::ReleaseDC,
};

namespace detail {
const TDrawApi* CurrentDrawApi = &RealDrawApi;
}

const TDrawApi* SetDrawApi(const TDrawApi* Api) {
  const TDrawApi* Previous = detail::CurrentDrawApi;
  detail::CurrentDrawApi = Api ? Api : &RealDrawApi;
  return Previous;
}

}  // namespace watermark
