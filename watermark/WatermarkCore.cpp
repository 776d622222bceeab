// The watermark's GDI+ call sequence, shared by the element and lumstamp.
#include "watermark/WatermarkCore.h"

#include <algorithm>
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

// The smallest rectangle holding both (an empty one holds nothing).
gdip::GpRectF Union(const gdip::GpRectF& A, const gdip::GpRectF& B) {
  const auto Empty = [](const gdip::GpRectF& R) { return !(R.Width > 0 || R.Height > 0); };
  if (Empty(A)) return B;
  if (Empty(B)) return A;
  gdip::GpRectF Both;
  Both.X = std::min(A.X, B.X);
  Both.Y = std::min(A.Y, B.Y);
  Both.Width = std::max(A.X + A.Width, B.X + B.Width) - Both.X;
  Both.Height = std::max(A.Y + A.Height, B.Y + B.Height) - Both.Y;
  return Both;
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
  bool HasText = true;
  gdip::GpRectF LogoPlace;  // where the logo goes, before the transform

 private:
  const TDrawApi& Api_;
};

void PlaceLogo(const gdip::GpRect& Layout, const TWatermarkLook& Look, TWatermarkObjects& Objects,
               TFirstFailure& Check);

// Everything before the stroke: the font, pen, brush and format made, Graphics' transform
// prepended, the text's path built, and with a logo both placed as one block. A logo may stand
// alone: its text is then null or empty.
void PrepareWatermark(const TDrawApi& Api, GpGraphics* Graphics, const gdip::GpRect& Layout,
                      const TWatermarkLook& Look, const gdip::GpChar* Text, TWatermarkObjects& Objects,
                      TFirstFailure& Check) {
  Objects.HasText = !Look.Logo.Present() || (Text && *Text);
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
  if (Objects.HasText)
    Check(Api.AddPathStringI(Objects.Path, Text, -1, Objects.Family, Look.Style, Look.EmSize, &Layout, Objects.Format));
  Check(Api.ClosePathFigure(Objects.Path));
  if (Look.Logo.Present()) PlaceLogo(Layout, Look, Objects, Check);
}

// Puts the logo and the text in their places as one block: the text's path moved where the block
// wants it, the logo's rectangle kept for drawing and measuring.
void PlaceLogo(const gdip::GpRect& Layout, const TWatermarkLook& Look, TWatermarkObjects& Objects,
               TFirstFailure& Check) {
  gdip::GpRectF TextBounds;
  if (Objects.HasText && Objects.Path) Check(gdip::GdipGetPathWorldBounds(Objects.Path, &TextBounds, nullptr, nullptr));
  const TBlockPlacement Block = PlaceBlock(Layout, TextBounds, Look);
  Objects.LogoPlace = Block.Logo;
  if (!Objects.HasText || !Objects.Path || Block.TextDy == 0) return;
  gdip::GpMatrix* Move = nullptr;
  Check(gdip::GdipCreateMatrix2(1, 0, 0, 1, 0, Block.TextDy, &Move));
  if (!Move) return;
  Check(gdip::GdipTransformPath(Objects.Path, Move));
  gdip::GdipDeleteMatrix(Move);
}

// Draws the logo in its place through Graphics' transform: resampled in high-quality bicubic with
// pixel centres at half-pixel offsets (a logo at its own size lands on whole pixels unblurred), its
// edges sampled from itself rather than from transparency beyond, its alpha times the look's.
void DrawLogo(GpGraphics* Graphics, const TWatermarkLogo& Logo, const gdip::GpRectF& Place, TFirstFailure& Check) {
  gdip::UINT Width = 0, Height = 0;
  Check(gdip::GdipGetImageWidth(Logo.Image, &Width));
  Check(gdip::GdipGetImageHeight(Logo.Image, &Height));
  gdip::GraphicsState State = 0;
  Check(gdip::GdipSaveGraphics(Graphics, &State));
  Check(gdip::GdipSetInterpolationMode(Graphics, gdip::InterpolationModeHighQualityBicubic));
  Check(gdip::GdipSetPixelOffsetMode(Graphics, gdip::PixelOffsetModeHalf));
  gdip::GpImageAttributes* Attributes = nullptr;
  Check(gdip::GdipCreateImageAttributes(&Attributes));
  if (Attributes) {
    Check(gdip::GdipSetImageAttributesWrapMode(Attributes, gdip::WrapModeTileFlipXY, 0, 0));
    if (Logo.Alpha < 255) {
      gdip::ColorMatrix Colors = {};
      for (int I = 0; I < 5; ++I) Colors.m[I][I] = 1;
      Colors.m[3][3] = static_cast<REAL>(Logo.Alpha) / 255;
      Check(gdip::GdipSetImageAttributesColorMatrix(Attributes, gdip::ColorAdjustTypeDefault, 1, &Colors, nullptr,
                                                    gdip::ColorMatrixFlagsDefault));
    }
  }
  Check(gdip::GdipDrawImageRectRect(Graphics, Logo.Image, Place.X, Place.Y, Place.Width, Place.Height, 0, 0,
                                    static_cast<REAL>(Width), static_cast<REAL>(Height), gdip::UnitPixel, Attributes,
                                    nullptr, nullptr));
  if (Attributes) gdip::GdipDisposeImageAttributes(Attributes);
  Check(gdip::GdipRestoreGraphics(Graphics, State));
}

// The one mark through Graphics' transform: the logo, then the text's outline stroked and filled
// (the fill last so that it covers the inner half of the outline).
void DrawMark(const TDrawApi& Api, GpGraphics* Graphics, const TWatermarkLook& Look, const TWatermarkObjects& Objects,
              TFirstFailure& Check) {
  if (Look.Logo.Present() && Look.Logo.Image) DrawLogo(Graphics, Look.Logo, Objects.LogoPlace, Check);
  if (!Objects.HasText) return;
  Check(Api.DrawPath(Graphics, Objects.Pen, Objects.Path));
  Check(Api.FillPath(Graphics, Objects.Brush, Objects.Path));
}

// The bounds of the one mark, its text's path and its logo's rectangle, through Transform (null:
// in the mark's own frame); left empty when there is neither.
void MarkBounds(const TWatermarkLook& Look, const TWatermarkObjects& Objects, gdip::GpMatrix* Transform,
                gdip::GpRectF& Bounds, TFirstFailure& Check) {
  Bounds = gdip::GpRectF();
  if (Objects.Path && Objects.HasText) Check(gdip::GdipGetPathWorldBounds(Objects.Path, &Bounds, Transform, nullptr));
  if (!Look.Logo.Present()) return;
  // The logo's rectangle, turned as drawn.
  gdip::GpPath* LogoPath = nullptr;
  gdip::GpRectF LogoBounds;
  const gdip::GpRectF& Place = Objects.LogoPlace;
  Check(gdip::GdipCreatePath(gdip::FillModeWinding, &LogoPath));
  if (LogoPath) {
    Check(gdip::GdipAddPathRectangle(LogoPath, Place.X, Place.Y, Place.Width, Place.Height));
    Check(gdip::GdipGetPathWorldBounds(LogoPath, &LogoBounds, Transform, nullptr));
    gdip::GdipDeletePath(LogoPath);
  }
  Bounds = Union(Bounds, LogoBounds);
}

// The mark alone where the look puts it: the drawing every program has always made, call for call.
bool OnlyTheMark(std::span<const TMarkOffset> Offsets) {
  return Offsets.size() == 1 && Offsets[0].X == 0 && Offsets[0].Y == 0;
}

// Each copy drawn on its own: the mark's transform kept, and each copy's move prepended to it afresh.
void DrawEachCopy(const TDrawApi& Api, GpGraphics* Graphics, const TWatermarkLook& Look,
                  const TWatermarkObjects& Objects, gdip::GpMatrix* Mark, TFirstFailure& Check) {
  for (const TMarkOffset& Offset : Look.Offsets) {
    Check(gdip::GdipSetWorldTransform(Graphics, Mark));
    Check(Api.TranslateWorldTransform(Graphics, Offset.X, Offset.Y, gdip::MatrixOrderPrepend));
    DrawMark(Api, Graphics, Look, Objects, Check);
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
  MarkBounds(Look, Objects, Mark, Bounds, Check);
  // The matrix's norm: no length stretches more.
  const double Stretch =
      std::sqrt(double(M[0]) * M[0] + double(M[1]) * M[1] + double(M[2]) * M[2] + double(M[3]) * M[3]);
  // The outline's reach; it also covers the logo's resampled edge (at most two pixels).
  const double Reach = OutlineReach(Look.OutlineWidth, Stretch);
  const double Left = std::floor(Bounds.X - Reach), Top = std::floor(Bounds.Y - Reach);
  const double Width = std::ceil(double(Bounds.X) + Bounds.Width + Reach) - Left;
  const double Height = std::ceil(double(Bounds.Y) + Bounds.Height + Reach) - Top;
  if (!(Width * Height <= double(MaxCopiedPixels)) || std::fabs(Left) > 1e9 || std::fabs(Top) > 1e9) {
    DrawEachCopy(Api, Graphics, Look, Objects, Mark, Check);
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
        DrawMark(Api, OnCopy, Look, Objects, Check);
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
    DrawMark(Api, Graphics, Look, Objects, Check);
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
    MarkBounds(Look, Objects, Transform, Bounds, Check);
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
    // Without a matrix, the mark's own coordinates.
    MarkBounds(Look, Objects, nullptr, Frame.Bounds, Check);
    gdip::GdipDeleteMatrix(Transform);
  }
  return Check.Result();
}

TBlockPlacement PlaceBlock(const gdip::GpRect& Layout, const gdip::GpRectF& Text, const TWatermarkLook& Look) {
  const TWatermarkLogo& Logo = Look.Logo;
  // How far along the free room each alignment puts a thing: 0 near, 1/2 centre, 1 far (any other
  // value: near, the string format's default).
  const float Across = Look.TextAlign == taCenter ? 0.5f : Look.TextAlign == taRight ? 1.0f : 0.0f;
  const float Down = Look.VAlign == vaCenter ? 0.5f : Look.VAlign == vaBottom ? 1.0f : 0.0f;
  TBlockPlacement Placement;
  Placement.Logo.Width = Logo.Width;
  Placement.Logo.Height = Logo.Height;
  float Left = 0, Top = 0;
  if (Text.Width > 0 || Text.Height > 0) {
    // The block sits where the text alone did: the text keeps its place across, and moves down by
    // the part of the logo's height and gap that its vertical alignment leaves below it.
    Left = Text.X + (Text.Width - Logo.Width) * Across;
    Top = Text.Y - (Logo.Height + Logo.Gap) * Down;
  } else {
    Left = static_cast<float>(Layout.X) + (static_cast<float>(Layout.Width) - Logo.Width) * Across;
    Top = static_cast<float>(Layout.Y) + (static_cast<float>(Layout.Height) - Logo.Height) * Down;
  }
  // On whole units: a logo at its own size, not turned or scaled, lands on whole pixels, unblurred.
  Placement.Logo.X = std::floor(Left + 0.5f);
  Placement.Logo.Y = std::floor(Top + 0.5f);
  if (Text.Width > 0 || Text.Height > 0) Placement.TextDy = Placement.Logo.Y + Logo.Height + Logo.Gap - Text.Y;
  return Placement;
}

}  // namespace watermark
