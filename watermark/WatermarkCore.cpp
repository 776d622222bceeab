// The watermark's GDI+ call sequence, shared by the element and lumstamp.
#include "watermark/WatermarkCore.h"

#include <cmath>
#include <vector>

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

// Each copy drawn on its own: the mark's transform kept, and each copy's move prepended to it afresh.
void DrawEachCopy(const TDrawApi& Api, GpGraphics* Graphics, std::span<const TMarkOffset> Offsets,
                  const TWatermarkObjects& Objects, gdip::GpMatrix* Mark, TFirstFailure& Check) {
  for (const TMarkOffset& Offset : Offsets) {
    Check(gdip::GdipSetWorldTransform(Graphics, Mark));
    Check(Api.TranslateWorldTransform(Graphics, Offset.X, Offset.Y, gdip::MatrixOrderPrepend));
    StrokeAndFill(Api, Graphics, Objects.Path, Objects, Check);
  }
}

// The largest surface a copied mark is drawn on (16 MB); a larger mark is drawn copy by copy.
constexpr int64_t MaxCopiedPixels = int64_t(1) << 22;

// Several copies: stroking the text's outline is what takes the time (libgdiplus: about 9 ms a
// copy of a 90-pixel two-line mark, in one path for all or one drawing each, so that 100 copies
// took 2.6 to 2.9 times a whole 12-megapixel file's time). So the mark is drawn once, on a
// transparent surface of its own in Graphics' device pixels, and that is laid on Graphics at each
// copy's place, rounded to whole device pixels (at most half a pixel from the exact place).
void DrawCopies(const TDrawApi& Api, GpGraphics* Graphics, const TWatermarkLook& Look, const TWatermarkObjects& Objects,
                TFirstFailure& Check) {
  gdip::GpMatrix* Mark = nullptr;
  gdip::GpMatrix* Device = nullptr;
  Check(gdip::GdipCreateMatrix2(1, 0, 0, 1, 0, 0, &Mark));
  Check(gdip::GdipCreateMatrix2(1, 0, 0, 1, 0, 0, &Device));
  if (!Mark || !Device || !Objects.Path) {
    if (Mark) gdip::GdipDeleteMatrix(Mark);
    if (Device) gdip::GdipDeleteMatrix(Device);
    return;
  }
  Check(gdip::GdipGetWorldTransform(Graphics, Mark));
  REAL M[6] = {1, 0, 0, 1, 0, 0};
  Check(gdip::GdipGetMatrixElements(Mark, M));
  gdip::GpRectF Bounds;
  Check(gdip::GdipGetPathWorldBounds(Objects.Path, &Bounds, Mark, nullptr));
  // The matrix's norm: no length stretches more.
  const double Stretch =
      std::sqrt(double(M[0]) * M[0] + double(M[1]) * M[1] + double(M[2]) * M[2] + double(M[3]) * M[3]);
  const double Reach = OutlineReach(Look.OutlineWidth, Stretch);
  const double Left = std::floor(Bounds.X - Reach), Top = std::floor(Bounds.Y - Reach);
  const double Width = std::ceil(double(Bounds.X) + Bounds.Width + Reach) - Left;
  const double Height = std::ceil(double(Bounds.Y) + Bounds.Height + Reach) - Top;
  if (!(Width * Height <= double(MaxCopiedPixels)) || std::fabs(Left) > 1e9 || std::fabs(Top) > 1e9) {
    DrawEachCopy(Api, Graphics, Look.Offsets, Objects, Mark, Check);
  } else {
    using gdip::INT;
    const INT W = static_cast<INT>(Width), H = static_cast<INT>(Height);
    const INT X = static_cast<INT>(Left), Y = static_cast<INT>(Top);
    static thread_local std::vector<uint32_t> Pixels;
    Pixels.assign(size_t(W) * size_t(H), 0);
    gdip::GpBitmap* Copy = nullptr;
    using namespace gdip;  // the pixel-format names are macros in Windows' headers
    Check(gdip::GdipCreateBitmapFromScan0(W, H, W * 4, PixelFormat32bppPARGB,
                                          reinterpret_cast<uint8_t*>(Pixels.data()), &Copy));
    if (Copy) {
      // The mark as Graphics would draw it, moved by whole pixels onto the copy's surface.
      gdip::GpGraphics* OnCopy = nullptr;
      Check(gdip::GdipGetImageGraphicsContext(Copy, &OnCopy));
      if (OnCopy) {
        Check(Api.SetSmoothingMode(OnCopy, gdip::SmoothingModeAntiAlias));
        Check(gdip::GdipSetWorldTransform(OnCopy, Mark));
        Check(Api.TranslateWorldTransform(OnCopy, REAL(-X), REAL(-Y), gdip::MatrixOrderAppend));
        StrokeAndFill(Api, OnCopy, Objects.Path, Objects, Check);
        gdip::GdipDeleteGraphics(OnCopy);
      }
      Check(gdip::GdipSetWorldTransform(Graphics, Device));
      for (const TMarkOffset& Offset : Look.Offsets) {
        const double Dx = std::round(M[0] * double(Offset.X) + M[2] * double(Offset.Y));
        const double Dy = std::round(M[1] * double(Offset.X) + M[3] * double(Offset.Y));
        if (std::fabs(Dx) > 1e9 || std::fabs(Dy) > 1e9) continue;
        Check(gdip::GdipDrawImageRectI(Graphics, Copy, X + INT(Dx), Y + INT(Dy), W, H));
      }
      gdip::GdipDisposeImage(Copy);
    }
  }
  // Graphics' transform is left as the one mark's drawing leaves it.
  Check(gdip::GdipSetWorldTransform(Graphics, Mark));
  gdip::GdipDeleteMatrix(Device);
  gdip::GdipDeleteMatrix(Mark);
}

}  // namespace

GpStatus DrawWatermarkPath(GpGraphics* Graphics, const gdip::GpRect& Layout, const TWatermarkLook& Look,
                           const gdip::GpChar* Text, TAfterFill AfterFill, void* Context) {
  const TDrawApi& Api = DrawApi();
  TFirstFailure Check;
  TWatermarkObjects Objects(Api);
  PrepareWatermark(Api, Graphics, Layout, Look, Text, Objects, Check);

  if (OnlyTheMark(Look.Offsets))
    StrokeAndFill(Api, Graphics, Objects.Path, Objects, Check);
  else if (!Look.Offsets.empty())
    DrawCopies(Api, Graphics, Look, Objects, Check);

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
