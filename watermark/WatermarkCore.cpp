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

// The fill comes last so that it covers the inner half of the outline.
void StrokeAndFill(const TDrawApi& Api, GpGraphics* Graphics, GpPath* Path, const TWatermarkObjects& Objects,
                   TFirstFailure& Check) {
  Check(Api.DrawPath(Graphics, Objects.Pen, Path));
  Check(Api.FillPath(Graphics, Objects.Brush, Path));
}

// The mark alone where the look puts it: the drawing every program has always made, call for call.
bool OnlyTheMark(std::span<const TMarkOffset> Offsets) {
  return Offsets.size() == 1 && Offsets[0].X == 0 && Offsets[0].Y == 0;
}

// Every copy in one path (each a copy of the mark's, moved in its own frame): one stroke, one fill.
void DrawGridAsOnePath(const TDrawApi& Api, GpGraphics* Graphics, std::span<const TMarkOffset> Offsets,
                       const TWatermarkObjects& Objects, TFirstFailure& Check) {
  GpPath* Grid = nullptr;
  Check(Api.CreatePath(gdip::FillModeWinding, &Grid));
  if (!Grid || !Objects.Path) return;
  for (const TMarkOffset& Offset : Offsets) {
    GpPath* Copy = nullptr;
    GpMatrix* Move = nullptr;
    Check(Api.ClonePath(Objects.Path, &Copy));
    Check(Api.CreateMatrix2(1, 0, 0, 1, Offset.X, Offset.Y, &Move));
    if (Copy && Move) {
      Check(Api.TransformPath(Copy, Move));
      Check(Api.AddPathPath(Grid, Copy, 0));
    }
    if (Move) Api.DeleteMatrix(Move);
    if (Copy) Api.DeletePath(Copy);
  }
  StrokeAndFill(Api, Graphics, Grid, Objects, Check);
  Api.DeletePath(Grid);
}

// Each copy drawn on its own: the mark's transform kept, and each copy's move prepended to it afresh,
// so that a copy is drawn alike whichever others are drawn with it.
void DrawEachTile(const TDrawApi& Api, GpGraphics* Graphics, std::span<const TMarkOffset> Offsets,
                  const TWatermarkObjects& Objects, TFirstFailure& Check) {
  GpMatrix* Mark = nullptr;
  Check(Api.CreateMatrix2(1, 0, 0, 1, 0, 0, &Mark));
  if (!Mark) return;
  Check(Api.GetWorldTransform(Graphics, Mark));
  for (const TMarkOffset& Offset : Offsets) {
    Check(Api.SetWorldTransform(Graphics, Mark));
    Check(Api.TranslateWorldTransform(Graphics, Offset.X, Offset.Y, gdip::MatrixOrderPrepend));
    StrokeAndFill(Api, Graphics, Objects.Path, Objects, Check);
  }
  Check(Api.SetWorldTransform(Graphics, Mark));
  Api.DeleteMatrix(Mark);
}

}  // namespace

TTileDrawing TileDrawingInUse = TTileDrawing::OnePath;

GpStatus DrawWatermarkPath(GpGraphics* Graphics, const gdip::GpRect& Layout, const TWatermarkLook& Look,
                           const gdip::GpChar* Text, TAfterFill AfterFill, void* Context) {
  const TDrawApi& Api = DrawApi();
  TFirstFailure Check;
  TWatermarkObjects Objects(Api);
  PrepareWatermark(Api, Graphics, Layout, Look, Text, Objects, Check);

  if (OnlyTheMark(Look.Offsets))
    StrokeAndFill(Api, Graphics, Objects.Path, Objects, Check);
  else if (TileDrawingInUse == TTileDrawing::OnePath)
    DrawGridAsOnePath(Api, Graphics, Look.Offsets, Objects, Check);
  else
    DrawEachTile(Api, Graphics, Look.Offsets, Objects, Check);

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

GpStatus MeasureMarkFrame(GpGraphics* Graphics, const gdip::GpRect& Layout, const TWatermarkLook& Look,
                          const gdip::GpChar* Text, TMarkFrame& Frame) {
  const TDrawApi& Api = DrawApi();
  TFirstFailure Check;
  TWatermarkObjects Objects(Api);
  PrepareWatermark(Api, Graphics, Layout, Look, Text, Objects, Check);
  Frame = TMarkFrame();
  gdip::GpMatrix* Transform = nullptr;
  Check(gdip::GdipCreateMatrix2(1, 0, 0, 1, 0, 0, &Transform));
  if (Transform) {
    Check(gdip::GdipGetWorldTransform(Graphics, Transform));
    REAL Elements[6] = {1, 0, 0, 1, 0, 0};
    Check(gdip::GdipGetMatrixElements(Transform, Elements));
    Frame.M11 = Elements[0], Frame.M12 = Elements[1], Frame.M21 = Elements[2], Frame.M22 = Elements[3];
    Frame.Dx = Elements[4], Frame.Dy = Elements[5];
    // Without a matrix, the path's own coordinates.
    if (Objects.Path) Check(gdip::GdipGetPathWorldBounds(Objects.Path, &Frame.Bounds, nullptr, nullptr));
    gdip::GdipDeleteMatrix(Transform);
  }
  return Check.Result();
}

}  // namespace watermark
