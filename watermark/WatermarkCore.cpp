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

}  // namespace

GpStatus DrawWatermarkPath(GpGraphics* Graphics, const gdip::GpRect& Layout, const TWatermarkLook& Look,
                           const gdip::GpChar* Text, TAfterFill AfterFill, void* Context) {
  const TDrawApi& Api = DrawApi();
  TFirstFailure Check;

  Check(Api.SetSmoothingMode(Graphics, gdip::SmoothingModeAntiAlias));

  GpFontFamily* Family = nullptr;
  Check(Api.CreateFontFamilyFromName(Look.FontFamily, nullptr, &Family));
  GpPen* Pen = nullptr;
  Check(Api.CreatePen1(Look.OutlineArgb, Look.OutlineWidth, gdip::UnitWorld, &Pen));
  GpSolidFill* Brush = nullptr;
  Check(Api.CreateSolidFill(Look.FillArgb, &Brush));

  GpStringFormat* Format = nullptr;
  Check(Api.CreateStringFormat(0, 0, &Format));
  StringAlignment Alignment = gdip::StringAlignmentNear;
  if (HorizontalAlignment(Look.TextAlign, Alignment)) Check(Api.SetStringFormatAlign(Format, Alignment));
  if (LineAlignment(Look.VAlign, Alignment)) Check(Api.SetStringFormatLineAlign(Format, Alignment));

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

  GpPath* Path = nullptr;
  // Winding: no holes where the outlines of neighbouring glyphs overlap.
  Check(Api.CreatePath(gdip::FillModeWinding, &Path));
  Check(Api.StartPathFigure(Path));
  Check(Api.AddPathStringI(Path, Text, -1, Family, Look.Style, Look.EmSize, &Layout, Format));
  Check(Api.ClosePathFigure(Path));

  // The fill comes last so that it covers the inner half of the outline.
  Check(Api.DrawPath(Graphics, Pen, Path));
  Check(Api.FillPath(Graphics, Brush, Path));

  if (AfterFill) AfterFill(Context);

  if (Format) Api.DeleteStringFormat(Format);
  if (Pen) Api.DeletePen(Pen);
  if (Path) Api.DeletePath(Path);
  if (Brush) Api.DeleteBrush(Brush);
  if (Family) Api.DeleteFontFamily(Family);
  return Check.Result();
}

}  // namespace watermark
