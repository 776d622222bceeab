// The watermark's GDI+ call sequence, shared by the element and lumstamp.
#include "watermark/WatermarkCore.h"

#include "watermark/DrawApi.h"

namespace watermark {

namespace {

bool HorizontalAlignment(uint8_t TextAlign, StringAlignment& Out) {
  switch (TextAlign) {
    case taLeft: Out = gdip::StringAlignmentNear; return true;
    case taRight: Out = gdip::StringAlignmentFar; return true;
    case taCenter: Out = gdip::StringAlignmentCenter; return true;
    default: return false;
  }
}

bool LineAlignment(uint8_t VAlign, StringAlignment& Out) {
  switch (VAlign) {
    case vaCenter: Out = gdip::StringAlignmentCenter; return true;
    case vaTop: Out = gdip::StringAlignmentNear; return true;
    case vaBottom: Out = gdip::StringAlignmentFar; return true;
    default: return false;
  }
}

// Keeps the first status that was not Ok.
class TFirstFailure {
 public:
  void operator()(GpStatus Status) {
    if (First_ == gdip::Ok) First_ = Status;
  }
  GpStatus Result() const { return First_; }

 private:
  GpStatus First_ = gdip::Ok;
};

// The objects one drawing makes, released by the destructor in the order the element always has.
class TWatermarkObjects {
 public:
  explicit TWatermarkObjects(const TDrawApi& Api) : Api_(Api) {}
  ~TWatermarkObjects() {
    if (Format) Api_.DeleteStringFormat(Format);
    if (Pen) Api_.DeletePen(Pen);
    if (Path) Api_.DeletePath(Path);
    if (Brush) Api_.DeleteBrush(Brush);
    if (Family) Api_.DeleteFontFamily(Family);
  }
  TWatermarkObjects(const TWatermarkObjects&) = delete;
  TWatermarkObjects& operator=(const TWatermarkObjects&) = delete;

  GpFontFamily* Family = nullptr;
  GpPen* Pen = nullptr;
  GpSolidFill* Brush = nullptr;
  GpStringFormat* Format = nullptr;
  GpPath* Path = nullptr;

 private:
  const TDrawApi& Api_;
};

// Everything before the stroke: the font, pen, brush and format made, Graphics' transform
// prepended, and the text's path built.
void PrepareWatermark(const TDrawApi& Api, GpGraphics* Graphics, const gdip::GpRect& Layout,
                      const TWatermarkLook& Look, const gdip::GpChar* Text, TWatermarkObjects& Objects,
                      TFirstFailure& Check) {
  Check(Api.SetSmoothingMode(Graphics, gdip::SmoothingModeAntiAlias));

  Check(Api.CreateFontFamilyFromName(Look.FontFamily, nullptr, &Objects.Family));
  Check(Api.CreatePen1(Look.OutlineArgb, Look.OutlineWidth, gdip::UnitWorld, &Objects.Pen));
  Check(Api.CreateSolidFill(Look.FillArgb, &Objects.Brush));

  Check(Api.CreateStringFormat(0, 0, &Objects.Format));
  StringAlignment Alignment = gdip::StringAlignmentNear;
  if (HorizontalAlignment(Look.TextAlign, Alignment)) Check(Api.SetStringFormatAlign(Objects.Format, Alignment));
  if (LineAlignment(Look.VAlign, Alignment)) Check(Api.SetStringFormatLineAlign(Objects.Format, Alignment));

  // Each prepended, so a text point goes through them last to first: turned (about the
  // rectangle's centre for the centre pivot), moved, then scaled about the target's corner.
  const auto Prepend = gdip::MatrixOrderPrepend;
  Check(Api.ScaleWorldTransform(Graphics, Look.Scale, Look.Scale, Prepend));
  Check(Api.TranslateWorldTransform(Graphics, Look.PointX, Look.PointY, Prepend));
  if (Look.Pivot == TPivot::Center) {
    const REAL HalfWidth = static_cast<REAL>(Layout.Width) / 2;
    const REAL HalfHeight = static_cast<REAL>(Layout.Height) / 2;
    Check(Api.TranslateWorldTransform(Graphics, HalfWidth, HalfHeight, Prepend));
    Check(Api.RotateWorldTransform(Graphics, Look.Angle, Prepend));
    Check(Api.TranslateWorldTransform(Graphics, -HalfWidth, -HalfHeight, Prepend));
  } else {
    Check(Api.RotateWorldTransform(Graphics, Look.Angle, Prepend));
  }

  // Winding: no holes where the outlines of neighbouring glyphs overlap.
  Check(Api.CreatePath(gdip::FillModeWinding, &Objects.Path));
  Check(Api.StartPathFigure(Objects.Path));
  Check(Api.AddPathStringI(Objects.Path, Text, -1, Objects.Family, Look.Style, Look.EmSize, &Layout, Objects.Format));
  Check(Api.ClosePathFigure(Objects.Path));
}

}  // namespace

GpStatus DrawWatermarkPath(GpGraphics* Graphics, const gdip::GpRect& Layout, const TWatermarkLook& Look,
                           const gdip::GpChar* Text, TAfterFill AfterFill, void* Context) {
  const TDrawApi& Api = DrawApi();
  TFirstFailure Check;
  TWatermarkObjects Objects(Api);
  PrepareWatermark(Api, Graphics, Layout, Look, Text, Objects, Check);

  // The fill comes last so that it covers the inner half of the outline.
  Check(Api.DrawPath(Graphics, Objects.Pen, Objects.Path));
  Check(Api.FillPath(Graphics, Objects.Brush, Objects.Path));

  if (AfterFill) AfterFill(Context);
  return Check.Result();
}

GpStatus MeasureWatermarkPath(GpGraphics* Graphics, const gdip::GpRect& Layout, const TWatermarkLook& Look,
                              const gdip::GpChar* Text, gdip::GpRectF& Bounds) {
  const TDrawApi& Api = DrawApi();
  TFirstFailure Check;
  TWatermarkObjects Objects(Api);
  PrepareWatermark(Api, Graphics, Layout, Look, Text, Objects, Check);
  Bounds = gdip::GpRectF();
  gdip::GpMatrix* Transform = nullptr;
  Check(gdip::GdipCreateMatrix2(1, 0, 0, 1, 0, 0, &Transform));
  if (Transform) {
    Check(gdip::GdipGetWorldTransform(Graphics, Transform));
    if (Objects.Path) Check(gdip::GdipGetPathWorldBounds(Objects.Path, &Bounds, Transform, nullptr));
    gdip::GdipDeleteMatrix(Transform);
  }
  return Check.Result();
}

}  // namespace watermark
