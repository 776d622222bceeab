// One file's stamping, from the input's bytes to the output renamed into place.
#include "lumstamp/Stamp.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "imagefile/ImageCheck.h"
#include "imagefile/InputFile.h"
#include "imagefile/JpegMetadata.h"
#include "imagefile/Orientation.h"
#include "imagefile/Resize.h"
#include "imagefile/codec/Codec.h"
#ifndef _WIN32
#include "imagefile/codec/JpegBlocks.h"
#endif
#include "imagefile/ExifFields.h"
#include "lumstamp/GdiplusSession.h"
#include "lumstamp/Logo.h"
#include "lumstamp/PhotoFacts.h"
#include "lumstamp/TileGrid.h"
#include "watermark/ColorArgb.h"
#include "watermark/DrawApi.h"
#include "watermark/WatermarkCore.h"


namespace lumstamp {

using namespace gdip;  // the pixel-format names are macros in Windows' headers
using imagefile::TImageFormat;
using imagefile::TPath;
using imagefile::TProblem;

TScaledMetrics ScaleForImage(const TStampOptions& Options, uint32_t Width, uint32_t Height) {
  const double Shorter = std::min(Width, Height);
  double Factor = 1;
  if (Options.CanvasWidth && Options.CanvasHeight)
    Factor = Shorter / std::min(Options.CanvasWidth, Options.CanvasHeight);
  const double Size = Options.SizePercent ? Options.Size / 100 * Shorter : Options.Size * Factor;
  TScaledMetrics Metrics;
  Metrics.EmSize = static_cast<float>(std::max(1.0, std::round(Size)));
  Metrics.X = static_cast<float>(Options.X * Factor);
  Metrics.Y = static_cast<float>(Options.Y * Factor);
  Metrics.EdgeSize = static_cast<float>(Options.EdgeSize * Factor);
  const auto Gap = [&](double Value, bool Percent) {
    return static_cast<float>(Percent ? Value / 100 * Shorter : Value * Factor);
  };
  Metrics.TileGapX = Gap(Options.TileGapX, Options.TileGapXPercent);
  Metrics.TileGapY = Gap(Options.TileGapY, Options.TileGapYPercent);
  if (const TLogoImage* Logo = Options.Logo.get(); Logo && Logo->Width && Logo->Height) {
    const double LogoWidth = Options.ImageSize == 0    ? Logo->Width * Factor
                             : Options.ImageSizePercent ? Options.ImageSize / 100 * Shorter
                                                        : Options.ImageSize * Factor;
    Metrics.LogoWidth = static_cast<float>(std::max(1.0, std::round(LogoWidth)));
    Metrics.LogoHeight = static_cast<float>(std::max(1.0, std::round(Metrics.LogoWidth * double(Logo->Height) / Logo->Width)));
    Metrics.LogoGap = static_cast<float>(Options.ImageGap * Factor);
  }
  return Metrics;
}

TImageSize OutputSize(const TStampOptions& Options, uint32_t Width, uint32_t Height) {
  const TResize& Resize = Options.Resize;
  const TImageSize Own{Width, Height};
  if (Resize.Kind == TResize::TKind::None || !Width || !Height) return Own;
  // A side scaled, rounded to the nearest pixel (ImageMagick's geometry rounds alike), within 1 and Limit.
  const auto Side = [](double Scaled, double Limit) {
    return static_cast<uint32_t>(std::clamp(std::floor(Scaled + 0.5), 1.0, Limit));
  };
  constexpr double Largest = UINT32_MAX;
  double Factor = 1;
  TImageSize Size;
  switch (Resize.Kind) {
    case TResize::TKind::Longer: {
      // The longer side exactly N; the shorter follows.
      const bool Wide = Width >= Height;
      Factor = double(Resize.Width) / std::max(Width, Height);
      Size = Wide ? TImageSize{Resize.Width, Side(Height * Factor, Resize.Width)}
                  : TImageSize{Side(Width * Factor, Resize.Width), Resize.Width};
      break;
    }
    case TResize::TKind::Box: {
      // The side that meets the box's exactly; the other within it.
      const double ByWidth = double(Resize.Width) / Width, ByHeight = double(Resize.Height) / Height;
      Factor = std::min(ByWidth, ByHeight);
      Size = ByWidth <= ByHeight ? TImageSize{Resize.Width, Side(Height * Factor, Resize.Height)}
                                 : TImageSize{Side(Width * Factor, Resize.Width), Resize.Height};
      break;
    }
    case TResize::TKind::Percent:
      Factor = Resize.Percent / 100;
      Size = {Side(Width * Factor, Largest), Side(Height * Factor, Largest)};
      break;
    case TResize::TKind::None: break;
  }
  if (Factor > 1 && !Options.Enlarge) return Own;
  return Size;
}

bool DrawsNothing(const TStampOptions& Options) { return static_cast<float>(Options.Scale) == 0; }

namespace {

// The element's look for the options and a photo's text (UTF-8) on an upright Width x Height
// image; Text and Family hold the strings it points to.
GpStatus LookFor(const TStampOptions& Options, std::string_view Utf8Text, uint32_t Width, uint32_t Height,
                 TText16& Text, TText16& Family, watermark::TWatermarkLook& Look) {
  if (!Utf8ToUtf16(Utf8Text, Text) || !Utf8ToUtf16(Options.Font, Family)) return InvalidParameter;
  const TScaledMetrics Metrics = ScaleForImage(Options, Width, Height);
  Look.FontFamily = Family.c_str();
  Look.Style = Options.Style;
  Look.TextAlign = Options.Align;
  Look.VAlign = Options.VAlign;
  Look.EmSize = Metrics.EmSize;
  Look.Angle = static_cast<float>(Options.Angle);
  Look.PointX = Metrics.X;
  Look.PointY = Metrics.Y;
  Look.Scale = static_cast<float>(Options.Scale);
  Look.FillArgb = ColorToARGB(Options.Color, Options.Alpha);
  Look.OutlineArgb = ColorToARGB(Options.EdgeColor, Options.EdgeAlpha);
  Look.OutlineWidth = Metrics.EdgeSize;
  Look.Pivot = Options.Pivot;
  Look.Logo.Width = Metrics.LogoWidth;
  Look.Logo.Height = Metrics.LogoHeight;
  Look.Logo.Gap = Metrics.LogoGap;
  Look.Logo.Alpha = static_cast<uint8_t>(Options.ImageAlpha);
  return Ok;
}

// Runs Measure on a graphics of its own: only the transform matters, not the surface.
template <class TMeasure>
GpStatus OnMeasuringGraphics(TMeasure Measure) {
  GpBitmap* Bitmap = nullptr;
  GpStatus Status = GdipCreateBitmapFromScan0(1, 1, 0, PixelFormat32bppARGB, nullptr, &Bitmap);
  if (Status != Ok) return Status;
  GpGraphics* Graphics = nullptr;
  Status = GdipGetImageGraphicsContext(Bitmap, &Graphics);
  if (Status == Ok) {
    Status = Measure(Graphics);
    GdipDeleteGraphics(Graphics);
  }
  GdipDisposeImage(Bitmap);
  return Status;
}

// Whether a photo's text, or the logo, draws anything.
bool DrawsMark(const TStampOptions& Options, std::string_view PhotoText) {
  return !DrawsNothing(Options) && (!PhotoText.empty() || Options.Logo);
}

// The outline's width in the image's pixels: a logo alone has none.
double OutlineWidth(const TStampOptions& Options, std::string_view PhotoText, uint32_t Width, uint32_t Height) {
  return PhotoText.empty() ? 0 : ScaleForImage(Options, Width, Height).EdgeSize;
}

// How far, in the image's pixels, the mark's pixels reach beyond its path's and logo's bounds.
double MarkReach(const TStampOptions& Options, std::string_view PhotoText, uint32_t Width, uint32_t Height) {
  return watermark::OutlineReach(static_cast<float>(OutlineWidth(Options, PhotoText, Width, Height)),
                                 std::fabs(Options.Scale));
}

// The grid --tile draws with a photo's text on an upright Width x Height image.
GpStatus GridFor(const TStampOptions& Options, std::string_view PhotoText, uint32_t Width, uint32_t Height,
                 TTileGrid& Grid) {
  TText16 Text, Family;
  watermark::TWatermarkLook Look;
  GpStatus Status = LookFor(Options, PhotoText, Width, Height, Text, Family, Look);
  if (Status != Ok) return Status;
  const GpRect Layout(0, 0, static_cast<INT>(Width), static_cast<INT>(Height));
  // The mark's size is taken from it drawn at least 1000 pixels high, everything scaled alike, and
  // scaled back: at small sizes the glyphs' hinting moves their edges by up to a pixel, which
  // copies far from the mark would add up, and a photo and its half-size copy would differ.
  watermark::TMarkFrame Large;
  const double Enlarge = std::max(1.0, std::min(1000.0 / Look.EmSize, MaxEmSize / Look.EmSize));
  watermark::TWatermarkLook LargeLook = Look;
  LargeLook.EmSize = static_cast<float>(Look.EmSize * Enlarge);
  LargeLook.PointX = static_cast<float>(Look.PointX * Enlarge);
  LargeLook.PointY = static_cast<float>(Look.PointY * Enlarge);
  LargeLook.Logo.Width = static_cast<float>(Look.Logo.Width * Enlarge);
  LargeLook.Logo.Height = static_cast<float>(Look.Logo.Height * Enlarge);
  LargeLook.Logo.Gap = static_cast<float>(Look.Logo.Gap * Enlarge);
  const GpRect LargeLayout(0, 0, static_cast<INT>(std::min(Width * Enlarge, 1e9)),
                           static_cast<INT>(std::min(Height * Enlarge, 1e9)));
  Status = OnMeasuringGraphics([&](GpGraphics* Graphics) {
    GpStatus Measured = watermark::MeasureMarkFrame(Graphics, Layout, Look, Text.c_str(), Grid.Frame);
    if (Measured == Ok && Enlarge > 1)
      Measured = watermark::MeasureMarkFrame(Graphics, LargeLayout, LargeLook, Text.c_str(), Large);
    return Measured;
  });
  if (Enlarge > 1) {
    Grid.Frame.Bounds.X = static_cast<float>(Large.Bounds.X / Enlarge);
    Grid.Frame.Bounds.Y = static_cast<float>(Large.Bounds.Y / Enlarge);
    Grid.Frame.Bounds.Width = static_cast<float>(Large.Bounds.Width / Enlarge);
    Grid.Frame.Bounds.Height = static_cast<float>(Large.Bounds.Height / Enlarge);
  }
  // A copy takes its path's and its outline's room in its own frame; the gaps are the image's pixels.
  const TScaledMetrics Metrics = ScaleForImage(Options, Width, Height);
  const double Scale = std::fabs(Options.Scale);
  const double Outline = OutlineWidth(Options, PhotoText, Width, Height);
  Grid.PitchX = Grid.Frame.Bounds.Width + Outline + Metrics.TileGapX / Scale;
  Grid.PitchY = Grid.Frame.Bounds.Height + Outline + Metrics.TileGapY / Scale;
  Grid.Reach = MarkReach(Options, PhotoText, Width, Height);
  return Status;
}

TBox WholeImage(uint32_t Width, uint32_t Height) { return {0, 0, double(Width), double(Height)}; }

// Draws the copies of the mark with a photo's text at Offsets, the layout rectangle being the whole
// image.
GpStatus DrawMarks(GpGraphics* Graphics, uint32_t Width, uint32_t Height, const TStampOptions& Options,
                   std::string_view PhotoText, std::span<const watermark::TMarkOffset> Offsets) {
  // GDI+ refuses a world transform that scales by 0; an empty text has nothing to draw.
  if (!DrawsMark(Options, PhotoText)) return Ok;
  TText16 Text, Family;
  watermark::TWatermarkLook Look;
  const GpStatus Status = LookFor(Options, PhotoText, Width, Height, Text, Family, Look);
  if (Status != Ok) return Status;
  Look.Offsets = Offsets;
  const GpRect Layout(0, 0, static_cast<INT>(Width), static_cast<INT>(Height));
  if (!Look.Logo.Present()) return watermark::DrawWatermarkPath(Graphics, Layout, Look, Text.c_str());
  // This drawing's own bitmap over the run's logo.
  const TLogoBitmap Logo(*Options.Logo);
  if (Logo.Status() != Ok) return Logo.Status();
  Look.Logo.Image = Logo.Image();
  return watermark::DrawWatermarkPath(Graphics, Layout, Look, Text.c_str());
}

}  // namespace

GpStatus MarkOffsets(const TStampOptions& Options, std::string_view PhotoText, uint32_t Width, uint32_t Height,
                     std::vector<watermark::TMarkOffset>& Offsets) {
  Offsets.clear();
  if (!DrawsMark(Options, PhotoText)) return Ok;
  if (!Options.Tile) {
    Offsets.assign(std::begin(watermark::OneMark), std::end(watermark::OneMark));
    return Ok;
  }
  TTileGrid Grid;
  const GpStatus Status = GridFor(Options, PhotoText, Width, Height, Grid);
  if (Status == Ok) Offsets = TileOffsets(Grid, WholeImage(Width, Height), MaxTiles + 1);
  return Status;
}

GpStatus DrawStamp(GpGraphics* Graphics, uint32_t Width, uint32_t Height, const TStampOptions& Options,
                   std::string_view PhotoText) {
  if (!DrawsMark(Options, PhotoText)) return Ok;
  std::vector<watermark::TMarkOffset> Offsets;
  const GpStatus Status = MarkOffsets(Options, PhotoText, Width, Height, Offsets);
  if (Status != Ok) return Status;
  return DrawMarks(Graphics, Width, Height, Options, PhotoText, Offsets);
}

GpStatus MarkRegion(const TStampOptions& Options, std::string_view PhotoText, uint32_t Width, uint32_t Height,
                    TPixelRegion& Region) {
  Region = TPixelRegion();
  if (!DrawsMark(Options, PhotoText) || !Width || !Height) return Ok;
  TBox Reached;
  if (Options.Tile) {
    // The copies' bounds together: with the usual gaps, the whole image.
    TTileGrid Grid;
    const GpStatus Status = GridFor(Options, PhotoText, Width, Height, Grid);
    if (Status != Ok) return Status;
    for (const watermark::TMarkOffset& Offset : TileOffsets(Grid, WholeImage(Width, Height))) {
      const TBox Tile = TileBounds(Grid, Offset);
      Reached = Reached.Empty() ? Tile
                                : TBox{std::min(Reached.Left, Tile.Left), std::min(Reached.Top, Tile.Top),
                                       std::max(Reached.Right, Tile.Right), std::max(Reached.Bottom, Tile.Bottom)};
    }
  } else {
    GpRectF Bounds;
    const GpStatus Status = OnMeasuringGraphics([&](GpGraphics* Graphics) {
      TText16 Text, Family;
      watermark::TWatermarkLook Look;
      const GpRect Layout(0, 0, static_cast<INT>(Width), static_cast<INT>(Height));
      GpStatus Measured = LookFor(Options, PhotoText, Width, Height, Text, Family, Look);
      if (Measured == Ok) Measured = watermark::MeasureWatermarkPath(Graphics, Layout, Look, Text.c_str(), Bounds);
      return Measured;
    });
    if (Status != Ok || !(Bounds.Width > 0 || Bounds.Height > 0)) return Status;
    const double Reach = MarkReach(Options, PhotoText, Width, Height);
    Reached = {Bounds.X - Reach, Bounds.Y - Reach, double(Bounds.X) + Bounds.Width + Reach,
               double(Bounds.Y) + Bounds.Height + Reach};
  }
  const auto Clip = [](double Value, uint32_t Limit) {
    return static_cast<uint32_t>(std::clamp(Value, 0.0, static_cast<double>(Limit)));
  };
  const uint32_t X0 = Clip(std::floor(Reached.Left), Width), X1 = Clip(std::ceil(Reached.Right), Width);
  const uint32_t Y0 = Clip(std::floor(Reached.Top), Height), Y1 = Clip(std::ceil(Reached.Bottom), Height);
  if (X1 > X0 && Y1 > Y0) Region = {X0, Y0, X1 - X0, Y1 - Y0};
  return Ok;
}

#ifdef _WIN32

TPath PathFromUtf8(const std::string& Name) {
  TText16 Wide;
  Utf8ToUtf16(Name, Wide);
  return Wide;
}

#else

TPath PathFromUtf8(const std::string& Name) { return Name; }

#endif

void LoadPremultiplied(const imagefile::TPixelBuffer& Pixels, const TPixelRegion& Region, std::vector<uint32_t>& Out) {
  Out.resize(size_t(Region.Width) * Region.Height);
  uint32_t* To = Out.data();
  const bool Alpha = Pixels.Layout == imagefile::TPixelLayout::Bgra;
  for (uint32_t Y = 0; Y < Region.Height; ++Y) {
    const uint8_t* From = Pixels.Row(Region.Y + Y) + size_t(Region.X) * Pixels.Channels();
    for (uint32_t X = 0; X < Region.Width; ++X, From += Pixels.Channels()) {
      const uint32_t A = Alpha ? From[3] : 255;
      const auto Times = [A](uint32_t C) { return (C * A + 127) / 255; };
      *To++ = A << 24 | Times(From[2]) << 16 | Times(From[1]) << 8 | Times(From[0]);
    }
  }
}

std::string CodecReason(const imagefile::TCodecResult& Result) {
  std::string Reason = imagefile::ProblemText(Result.Problem);
  if (!Result.Detail.empty()) Reason += " (" + Result.Detail + ")";
  return Reason;
}

namespace {

// The temporary output file, removed unless it was committed.
class TTempOutput {
 public:
  TTempOutput() = default;
  ~TTempOutput() {
    if (Active_) imagefile::RemoveTemp(File_);
  }
  TTempOutput(const TTempOutput&) = delete;
  TTempOutput& operator=(const TTempOutput&) = delete;
  bool Create(const TPath& Final) { return Active_ = imagefile::CreateTempBeside(Final, File_); }
  imagefile::TTempFile& File() { return File_; }
  void Committed() { Active_ = false; }

 private:
  imagefile::TTempFile File_;
  bool Active_ = false;
};

TImageFormat ImageFormatOf(TOutputFormat Format) {
  switch (Format) {
    case TOutputFormat::Jpeg: return TImageFormat::Jpeg;
    case TOutputFormat::Png: return TImageFormat::Png;
    case TOutputFormat::Bmp: return TImageFormat::Bmp;
    case TOutputFormat::Tiff: return TImageFormat::Tiff;
    case TOutputFormat::Webp: return TImageFormat::WebP;
    case TOutputFormat::Keep: break;
  }
  return TImageFormat::Unknown;
}

bool WritableFormat(TImageFormat Input, TOutputFormat& Out) {
  switch (Input) {
    case TImageFormat::Jpeg: Out = TOutputFormat::Jpeg; return true;
    case TImageFormat::Png: Out = TOutputFormat::Png; return true;
    case TImageFormat::Bmp: Out = TOutputFormat::Bmp; return true;
    case TImageFormat::Tiff: Out = TOutputFormat::Tiff; return true;
    case TImageFormat::WebP: Out = TOutputFormat::Webp; return true;
    default: return false;
  }
}

// Owns a GDI+ bitmap and a graphics on it.
class TDrawingSurface {
 public:
  TDrawingSurface() = default;
  ~TDrawingSurface() { Finish(); }
  TDrawingSurface(const TDrawingSurface&) = delete;
  TDrawingSurface& operator=(const TDrawingSurface&) = delete;
  // A surface over 32-bit premultiplied pixels we own, Stride bytes a row: GDI+ draws on them in place.
  GpStatus Create(uint32_t Width, uint32_t Height, size_t Stride, uint8_t* Scan0) {
    GpStatus Status = GdipCreateBitmapFromScan0(static_cast<INT>(Width), static_cast<INT>(Height),
                                                static_cast<INT>(Stride), PixelFormat32bppPARGB, Scan0, &Bitmap_);
    if (Status == Ok) Status = GdipGetImageGraphicsContext(Bitmap_, &Graphics_);
    return Status;
  }
  GpGraphics* Graphics() const { return Graphics_; }
  // Ends the drawing: GDI+ has then written everything back into the pixels.
  void Finish() {
    if (Graphics_) GdipDeleteGraphics(Graphics_);
    Graphics_ = nullptr;
    if (Bitmap_) GdipDisposeImage(Bitmap_);
    Bitmap_ = nullptr;
  }

 private:
  GpBitmap* Bitmap_ = nullptr;
  GpGraphics* Graphics_ = nullptr;
};

// Sets a graphics' world transform to an affine map.
GpStatus SetTransform(GpGraphics* Graphics, const imagefile::TAffine& Map) {
  GpMatrix* Matrix = nullptr;
  GpStatus Status = GdipCreateMatrix2(Map.M11, Map.M12, Map.M21, Map.M22, Map.Dx, Map.Dy, &Matrix);
  if (Status != Ok) return Status;
  Status = GdipSetWorldTransform(Graphics, Matrix);
  GdipDeleteMatrix(Matrix);
  return Status;
}

// Map followed by a move by (-X, -Y): the same picture seen from a region whose corner is at (X, Y).
imagefile::TAffine MovedBy(imagefile::TAffine Map, uint32_t X, uint32_t Y) {
  Map.Dx -= static_cast<float>(X);
  Map.Dy -= static_cast<float>(Y);
  return Map;
}

// A region's pixels as GDI+ draws on them: 32-bit premultiplied, the format both GDI+s draw on
// natively (libgdiplus reads a 24-bit buffer given to it as 32-bit, and draws on a copy of a
// straight-alpha one). Before keeps them as they were, so that only what the drawing changed goes back.
struct TDrawingPixels {
  std::vector<uint32_t> Now;
  std::vector<uint32_t> Before;
};

void LoadForDrawing(const imagefile::TPixelBuffer& Pixels, const TPixelRegion& Region, TDrawingPixels& Out) {
  LoadPremultiplied(Pixels, Region, Out.Now);
  Out.Before = Out.Now;
}

void StoreDrawn(const TDrawingPixels& Drawn, const TPixelRegion& Region, imagefile::TPixelBuffer& Pixels) {
  const bool Alpha = Pixels.Layout == imagefile::TPixelLayout::Bgra;
  size_t I = 0;
  for (uint32_t Y = 0; Y < Region.Height; ++Y) {
    uint8_t* To = Pixels.Row(Region.Y + Y) + size_t(Region.X) * Pixels.Channels();
    for (uint32_t X = 0; X < Region.Width; ++X, ++I, To += Pixels.Channels()) {
      const uint32_t P = Drawn.Now[I];
      if (P == Drawn.Before[I]) continue;
      const uint32_t A = P >> 24;
      const auto Straight = [A](uint32_t C) { return A ? std::min<uint32_t>(255, (C * 255 + A / 2) / A) : 0; };
      To[0] = uint8_t(Straight(P & 0xFF));
      To[1] = uint8_t(Straight(P >> 8 & 0xFF));
      To[2] = uint8_t(Straight(P >> 16 & 0xFF));
      if (Alpha) To[3] = uint8_t(A);
    }
  }
}

// Draws the copies of the mark with a photo's text at Offsets on a region of Pixels, which
// UprightToPixels maps the upright picture (UprightWidth x UprightHeight) onto, through one surface
// over the region.
GpStatus PaintOnOneSurface(imagefile::TPixelBuffer& Pixels, const TPixelRegion& Region,
                           const imagefile::TAffine& UprightToPixels, uint32_t UprightWidth, uint32_t UprightHeight,
                           const TStampOptions& Options, std::string_view PhotoText,
                           std::span<const watermark::TMarkOffset> Offsets) {
  static thread_local TDrawingPixels Drawing;
  LoadForDrawing(Pixels, Region, Drawing);
  TDrawingSurface Surface;
  GpStatus Status = Surface.Create(Region.Width, Region.Height, size_t(Region.Width) * 4,
                                   reinterpret_cast<uint8_t*>(Drawing.Now.data()));
  if (Status == Ok) Status = SetTransform(Surface.Graphics(), MovedBy(UprightToPixels, Region.X, Region.Y));
  if (Status == Ok)
    Status = DrawMarks(Surface.Graphics(), UprightWidth, UprightHeight, Options, PhotoText, Offsets);
  Surface.Finish();
  if (Status == Ok) StoreDrawn(Drawing, Region, Pixels);
  return Status;
}

// The box Map takes Box to (a quarter turn or a mirror keeps it a box).
TBox MapBox(const imagefile::TAffine& Map, const TBox& Box) {
  const double X[2] = {Map.M11 * Box.Left + Map.M21 * Box.Top + Map.Dx,
                       Map.M11 * Box.Right + Map.M21 * Box.Bottom + Map.Dx};
  const double Y[2] = {Map.M12 * Box.Left + Map.M22 * Box.Top + Map.Dy,
                       Map.M12 * Box.Right + Map.M22 * Box.Bottom + Map.Dy};
  return {std::min(X[0], X[1]), std::min(Y[0], Y[1]), std::max(X[0], X[1]), std::max(Y[0], Y[1])};
}

std::string DrawingFailed(GpStatus Status) {
  return "drawing failed (GDI+ status " + std::to_string(static_cast<int>(Status)) + ")";
}

// The coding of a JPEG turned on its side: each table transposed, as the blocks' frequencies are,
// and each component's sampling factors swapped.
void TurnCoding(imagefile::TJpegCoding& Coding) {
  for (auto& Table : Coding.Tables)
    for (int Row = 0; Row < 8; ++Row)
      for (int Column = Row + 1; Column < 8; ++Column) std::swap(Table[Row * 8 + Column], Table[Column * 8 + Row]);
  for (auto& Component : Coding.Components) std::swap(Component.H, Component.V);
}

// An ICC profile describes the source's colour model: it stays only with pixels still in it (a
// CMYK or grey profile does not describe the RGB pixels we write).
bool KeepsIcc(const imagefile::TSourceInfo& Info) {
  return !Info.Icc.empty() && (Info.Model == imagefile::TColourModel::Rgb || Info.Model == imagefile::TColourModel::Palette);
}

// Adds to a stamped file's note line (one line a file, its parts joined by "; ").
void AddNote(TStampResult& Result, const TStampJob& Job, const std::string& Note) {
  Result.Note += (Result.Note.empty() ? DisplayName(Job.Input) + ": " : "; ") + Note;
}

// What the source had that the output does not.
void AddLossNotes(TStampResult& Result, const TStampJob& Job, const imagefile::TSourceInfo& Info) {
  if (Info.Frames > 1)
    AddNote(Result, Job, Info.Format == TImageFormat::Tiff ? "several pages; only the first is stamped"
                                                            : "several frames; only the first is stamped");
  if (Info.BitsPerChannel > 8) AddNote(Result, Job, std::to_string(Info.BitsPerChannel) + " bits a channel, written with 8");
}

// The pixel buffers a worker keeps from image to image.
struct TWorkerBuffers {
  imagefile::TPixelBuffer Pixels;
  imagefile::TPixelBuffer Spare;
};
TWorkerBuffers& WorkerBuffers() {
  static thread_local TWorkerBuffers Buffers;
  return Buffers;
}

// Adds the time since the last step to a step's figure.
class TStepClock {
 public:
  explicit TStepClock(TStampTimings* Timings) : Timings_(Timings), Last_(std::chrono::steady_clock::now()) {}
  void Done(double TStampTimings::*Step) {
    if (!Timings_) return;
    const auto Now = std::chrono::steady_clock::now();
    Timings_->*Step += std::chrono::duration<double>(Now - Last_).count();
    Last_ = Now;
  }

 private:
  TStampTimings* Timings_;
  std::chrono::steady_clock::time_point Last_;
};

TStampResult Failure(const TStampJob& Job, const std::string& Reason) {
  TStampResult Result;
  Result.Outcome = TStampOutcome::Failed;
  Result.Message = DisplayName(Job.Input) + ": " + Reason;
  return Result;
}

TStampResult Failure(const TStampJob& Job, TProblem Problem) { return Failure(Job, imagefile::ProblemText(Problem)); }

// An output --resize --enlarge would make larger than the pixel limit.
bool TooLarge(const TImageSize& Size, const TStampOptions& Options) {
  return uint64_t(Size.Width) * Size.Height > Options.MaxPixels;
}
std::string TooLargeReason(const TImageSize& Size) {
  return "resized to " + std::to_string(Size.Width) + "x" + std::to_string(Size.Height) +
         " it would have more pixels than --max-pixels allows";
}

}  // namespace

uint32_t BandRows(uint32_t Width, const TBands& Bands) {
  return static_cast<uint32_t>(std::clamp<uint64_t>(Bands.BandPixels / std::max<uint32_t>(Width, 1), 1, UINT32_MAX));
}

GpStatus PaintRegion(imagefile::TPixelBuffer& Pixels, const TPixelRegion& Region,
                     const imagefile::TAffine& UprightToPixels, uint32_t UprightWidth, uint32_t UprightHeight,
                     const TStampOptions& Options, std::string_view PhotoText, const TBands& Bands) {
  if (Region.Empty() || !DrawsMark(Options, PhotoText)) return Ok;
  // With --tile, each part draws the copies that reach into it.
  std::vector<watermark::TMarkOffset> Tiles, InPart;
  std::vector<TBox> Reaches;
  if (Options.Tile) {
    TTileGrid Grid;
    const GpStatus Status = GridFor(Options, PhotoText, UprightWidth, UprightHeight, Grid);
    if (Status != Ok) return Status;
    Tiles = TileOffsets(Grid, WholeImage(UprightWidth, UprightHeight));
    for (const watermark::TMarkOffset& Tile : Tiles) Reaches.push_back(MapBox(UprightToPixels, TileBounds(Grid, Tile)));
  }
  const uint32_t Columns = std::clamp<uint32_t>(Bands.BandWidth, 1, Region.Width);
  const uint32_t Rows = BandRows(Columns, Bands);
  for (uint32_t Down = 0; Down < Region.Height; Down += Rows) {
    for (uint32_t Across = 0; Across < Region.Width; Across += Columns) {
      const TPixelRegion Part{Region.X + Across, Region.Y + Down, std::min(Columns, Region.Width - Across),
                              std::min(Rows, Region.Height - Down)};
      std::span<const watermark::TMarkOffset> Offsets = watermark::OneMark;
      if (Options.Tile) {
        InPart.clear();
        for (size_t I = 0; I < Tiles.size(); ++I)
          if (Reaches[I].Right > Part.X && Reaches[I].Left < double(Part.X) + Part.Width &&
              Reaches[I].Bottom > Part.Y && Reaches[I].Top < double(Part.Y) + Part.Height)
            InPart.push_back(Tiles[I]);
        if (InPart.empty()) continue;
        Offsets = InPart;
      }
      const GpStatus Status =
          PaintOnOneSurface(Pixels, Part, UprightToPixels, UprightWidth, UprightHeight, Options, PhotoText, Offsets);
      if (Status != Ok) return Status;
    }
  }
  return Ok;
}

std::string OutputExistsReason(const TPath& Output) {
  return std::string(imagefile::ProblemText(TProblem::OutputExists)) + ": " + DisplayName(Output) +
         " (--overwrite replaces it)";
}

namespace {

// After drawing: false with Result the failure (the renderer's words added) when Status is not Ok;
// otherwise the renderer's words, if it had any, go into Result's note.
bool Drawn(const TStampJob& Job, GpStatus Status, TStampResult& Result) {
  const std::string Words = TakeRendererMessages();
  if (Status != Ok) {
    Result = Failure(Job, DrawingFailed(Status) + (Words.empty() ? "" : ": " + Words));
    return false;
  }
  if (!Words.empty()) AddNote(Result, Job, "the renderer said: " + Words);
  return true;
}

// The input's name as UTF-8 (on POSIX its bytes, which the facts read as Latin-1 where they are
// not UTF-8).
std::string InputName(const TPath& Input) {
#ifdef _WIN32
  return Utf16ToUtf8(Input.data(), Input.size());
#else
  return Input;
#endif
}

// The text drawn on this photo: --text with its variables filled from the input's name, place in
// the list and the output's upright size (Upright, --resize's) and from the file's EXIF block, read
// where the header check found it.
// One longer than --text may be is cut there, with a note in Result.
std::string PhotoText(const TStampJob& Job, const TStampOptions& Options, const uint8_t* Data,
                      const imagefile::THeaderInfo& Header, const TImageSize& Upright, TStampResult& Result) {
  TPhotoFacts Facts;
  if (!Options.Text.Fixed()) {
    AddInputFacts(InputName(Job.Input), Job.Position, Upright.Width, Upright.Height, Facts);
    if (Header.ExifSize) AddExifFacts(imagefile::ReadExifFields(Data + Header.ExifOffset, Header.ExifSize), Facts);
  }
  std::string Text = Options.Text.Fill(Facts, Options.Missing);
  if (Text.empty() && !Options.Logo)
    AddNote(Result, Job, "its text is empty with its variables filled: nothing is drawn");
  const size_t Length = CharacterCount(Text);
  if (Length > MaxTextLength) {
    Text = std::string(FirstCharacters(Text, size_t(MaxTextLength)));
    AddNote(Result, Job,
            "its text has " + std::to_string(Length) + " characters with its variables filled; cut to the first " +
                std::to_string(size_t(MaxTextLength)));
  }
  return Text;
}

// Writes the output: a temporary file beside it, flushed, then renamed into place.
TStampResult WriteOutput(const TStampJob& Job, const TStampOptions& Options, const std::vector<uint8_t>& Encoded,
                         TStampResult Result, TStepClock& Clock) {
  TProblem Problem = TProblem::None;
  const std::string CannotWrite =
      std::string(imagefile::ProblemText(TProblem::CannotWrite)) + " " + DisplayName(Job.Output);
  TTempOutput Temp;
  if (!Temp.Create(Job.Output)) return Failure(Job, CannotWrite);
  if (!imagefile::WriteDurably(Temp.File(), Encoded.data(), Encoded.size(), &Problem))
    return Failure(Job, Problem == TProblem::NoSpace ? CannotWrite + ": " + imagefile::ProblemText(Problem)
                                                     : CannotWrite);
  switch (imagefile::CommitTemp(Temp.File(), Job.Output, Options.Overwrite)) {
    case imagefile::TCommit::Done:
      Temp.Committed();
      Clock.Done(&TStampTimings::Write);
      Result.Outcome = TStampOutcome::Stamped;
      return Result;
    case imagefile::TCommit::Exists:
      return Failure(Job, OutputExistsReason(Job.Output));
    case imagefile::TCommit::Failed: break;
  }
  return Failure(Job, CannotWrite);
}

#ifndef _WIN32

// What the block editor's drawing needs: the mark in stored coordinates, read upright once a
// viewer applies the orientation.
struct TBlockDrawing {
  const TStampOptions* Options;
  std::string_view Text;
  imagefile::TAffine UprightToStored;
  uint32_t UprightWidth, UprightHeight;
  GpStatus Status = Ok;
};

bool DrawOnBlocks(void* Context, imagefile::TPixelBuffer& Pixels, const imagefile::TPixelRect& Region) {
  auto& Drawing = *static_cast<TBlockDrawing*>(Context);
  const TPixelRegion Whole{0, 0, Pixels.Width, Pixels.Height};
  Drawing.Status = PaintRegion(Pixels, Whole, MovedBy(Drawing.UprightToStored, Region.X, Region.Y),
                               Drawing.UprightWidth, Drawing.UprightHeight, *Drawing.Options, Drawing.Text);
  return Drawing.Status == Ok;
}

#endif

}  // namespace

TStampResult StampFile(const TStampJob& Job, const TStampOptions& Options, TStampTimings* Timings) {
  TStepClock Clock(Timings);
  // Read: mapped, so that only what the decoder reads is read (in the sanitizer build, copied to
  // the heap: InputFile.h). The reason a file cannot be stamped comes from the file system and
  // from the header and structure checks.
  imagefile::TInputFile Source;
  TProblem Problem = TProblem::None;
  if (!Source.Open(Job.Input, Problem)) return Failure(Job, Problem);
  imagefile::THeaderInfo Header;
  Problem = imagefile::InspectImage(Source.Data(), Source.Size(), Options.MaxPixels, Header);
  if (Problem != TProblem::None) return Failure(Job, Problem);
  Clock.Done(&TStampTimings::Read);

  // Check: what it is written as, the text's size on it, where it goes.
  TOutputFormat Format = Job.Format;
  if (Format == TOutputFormat::Keep && !WritableFormat(Header.Format, Format))
    return Failure(Job, std::string(imagefile::FormatName(Header.Format)) +
                            " cannot be written; choose an output format with --format (jpg, png, bmp, tiff or webp)");
  // The output's size: --resize's, of the picture upright.
  const bool Sideways = imagefile::SwapsSides(Header.Orientation);
  const uint32_t UprightWidth = Sideways ? Header.Height : Header.Width;
  const uint32_t UprightHeight = Sideways ? Header.Width : Header.Height;
  const TImageSize Target = OutputSize(Options, UprightWidth, UprightHeight);
  const bool Resizes = !(Target == TImageSize{UprightWidth, UprightHeight});
  if (TooLarge(Target, Options)) return Failure(Job, TooLargeReason(Target));
  // A percentage or --canvas can ask for a text larger than the drawing honours on the output (the
  // shorter side, all the metrics depend on, is the same upright or not).
  const float EmSize = ScaleForImage(Options, Target.Width, Target.Height).EmSize;
  if (!DrawsNothing(Options) && !Options.Text.Source().empty() && EmSize > MaxEmSize)
    return Failure(Job, "its text would be " + std::to_string(static_cast<uint64_t>(EmSize)) +
                            " pixels high, above the " + std::to_string(static_cast<uint64_t>(MaxEmSize)) +
                            " the drawing honours; give a smaller --size");
  imagefile::TFileId InputId, OutputId;
  const bool OutputThere = imagefile::GetFileId(Job.Output, OutputId);
  if (OutputThere && imagefile::GetFileId(Job.Input, InputId) && InputId == OutputId)
    return Failure(Job, "the output " + DisplayName(Job.Output) + " is the input itself");
  if (OutputThere && !Options.Overwrite) return Failure(Job, OutputExistsReason(Job.Output));
  TStampResult Result;
  const std::string Text = PhotoText(Job, Options, Source.Data(), Header, Target, Result);
  if (Options.Tile) {
    std::vector<watermark::TMarkOffset> Tiles;
    const GpStatus Status = MarkOffsets(Options, Text, Target.Width, Target.Height, Tiles);
    if (Status != Ok) return Failure(Job, DrawingFailed(Status));
    if (Tiles.size() > MaxTiles)
      return Failure(Job, "its grid would hold more than " + std::to_string(MaxTiles) +
                              " marks; give a larger --size or --tile-gap");
  }

#ifndef _WIN32
  // JPEG to JPEG: only the blocks under the mark are decoded, drawn on and encoded again; the
  // stored pixels are not turned (that would touch every block): the mark is drawn so that it
  // reads upright when a viewer applies the orientation, which stays as it is. CMYK and YCCK
  // photos take the full path, which turns them into sRGB, and so does a photo resized. A grid of
  // marks (--tile) touches most blocks: the full path, at the source's own tables, is then faster
  // and needs less memory (12 MP: 0.55 s and 85 MB against 1.55 s and 280 MB by the blocks, which
  // hold the coefficients and the decoded region together).
  if (Header.Format == TImageFormat::Jpeg && Format == TOutputFormat::Jpeg && !Options.Reencode &&
      !Options.QualityGiven && !Resizes && !Options.Tile) {
    TBlockDrawing Drawing{&Options, Text, imagefile::UprightToStored(Header.Orientation, Header.Width, Header.Height),
                          UprightWidth, UprightHeight};
    TPixelRegion Upright;
    GpStatus Status = MarkRegion(Options, Text, Drawing.UprightWidth, Drawing.UprightHeight, Upright);
    if (Status != Ok) return Failure(Job, DrawingFailed(Status));
    imagefile::TJpegBlockEdit Edit;
    Edit.Touched = imagefile::MapRect(Header.Orientation, Header.Width, Header.Height, Upright.X, Upright.Y,
                                      Upright.Width, Upright.Height);
    Edit.KeepMetadata = !Options.StripMetadata;
    std::vector<uint8_t> Encoded;
    const imagefile::TCodecResult Edited = imagefile::EditJpegBlocks(
        Source.Data(), Source.Size(), Options.MaxPixels, Edit, DrawOnBlocks, &Drawing, Encoded);
    if (Edited.Problem != TProblem::Unsupported) {
      if (!Drawn(Job, Drawing.Status, Result)) return Result;
      if (!Edited.Ok()) return Failure(Job, CodecReason(Edited));
      Clock.Done(&TStampTimings::Encode);
      return WriteOutput(Job, Options, Encoded, Result, Clock);
    }
  }
#endif

  // Decode, into the worker's buffer; a JPEG resized smaller is decoded already scaled down, to no
  // less than the output's size.
  TWorkerBuffers& Buffers = WorkerBuffers();
  imagefile::TSourceInfo Info;
  imagefile::TDecodeOptions Reduced;
  if (Resizes) Reduced = {Sideways ? Target.Height : Target.Width, Sideways ? Target.Width : Target.Height};
  const imagefile::TCodecResult Decoded =
      imagefile::DecodeImage(Source.Data(), Source.Size(), Options.MaxPixels, Info, Buffers.Pixels, Reduced);
  if (!Decoded.Ok()) return Failure(Job, CodecReason(Decoded));
  Clock.Done(&TStampTimings::Decode);
  AddLossNotes(Result, Job, Info);
  // The pixels are whole, but the library dropped something of the file's.
  if (!Decoded.Detail.empty()) AddNote(Result, Job, Decoded.Detail);

  // Turn upright: the output is written upright, its orientation 1.
  imagefile::TurnUpright(Buffers.Pixels, Info.Orientation, Buffers.Spare);
  imagefile::TPixelBuffer& Pixels = Buffers.Pixels;
  Clock.Done(&TStampTimings::Orient);

  // Resize, to the size of the picture the decoder saw: the file's, which a reduced decode is not.
  const bool DecodedSideways = imagefile::SwapsSides(Info.Orientation);
  const TImageSize Output = OutputSize(Options, DecodedSideways ? Info.Height : Info.Width,
                                       DecodedSideways ? Info.Width : Info.Height);
  if (!(Output == TImageSize{Pixels.Width, Pixels.Height})) {
    if (TooLarge(Output, Options)) return Failure(Job, TooLargeReason(Output));
    const imagefile::TResizeResult Resized =
        imagefile::ResizePixels(Pixels, Output.Width, Output.Height, Buffers.Spare);
    if (Resized != imagefile::TResizeResult::Done) return Failure(Job, imagefile::ResizeProblemText(Resized));
    std::swap(Pixels, Buffers.Spare);
  }
  Clock.Done(&TStampTimings::Resize);

  // Draw, on the region under the mark only: no drawing surface needs the whole image.
  TPixelRegion Region;
  GpStatus Status = MarkRegion(Options, Text, Pixels.Width, Pixels.Height, Region);
  if (Status == Ok)
    Status = PaintRegion(Pixels, Region, imagefile::TAffine(), Pixels.Width, Pixels.Height, Options, Text);
  if (!Drawn(Job, Status, Result)) return Result;
  Clock.Done(&TStampTimings::Draw);

  // Encode, into memory, and check what the encoder wrote.
  imagefile::TEncodeSettings Settings;
  Settings.Format = ImageFormatOf(Format);
  Settings.Quality = Options.Quality;
  Settings.Lossless = Info.Lossless && Format == TOutputFormat::Webp;
  // A JPEG written again without --quality keeps the source's own quantisation and sampling: a
  // quality-75 photo stays quality 75.
  imagefile::TJpegCoding Coding = Info.JpegCoding;
  if (Format == TOutputFormat::Jpeg && !Options.QualityGiven && Coding.ComponentCount) {
    if (imagefile::SwapsSides(Info.Orientation)) TurnCoding(Coding);
    Settings.SourceCoding = &Coding;
  }
  const bool KeepIcc = KeepsIcc(Info);
  if (KeepIcc && Format != TOutputFormat::Jpeg) Settings.Icc = &Info.Icc;
  std::vector<uint8_t> Encoded;
  const imagefile::TCodecResult Written = imagefile::EncodeImage(Pixels, Settings, Encoded);
  if (Written.Problem == TProblem::Unsupported)
    return Failure(Job, std::string(imagefile::FormatName(Settings.Format)) + " cannot be written by this build");
  if (!Written.Ok() || Encoded.empty()) return Failure(Job, "the encoder failed: " + CodecReason(Written));
  imagefile::THeaderInfo Check;
  if (imagefile::InspectImage(Encoded.data(), Encoded.size(), UINT64_MAX, Check) != TProblem::None)
    return Failure(Job, "the encoder wrote an image that is not whole");
  Clock.Done(&TStampTimings::Encode);

  if (Format == TOutputFormat::Jpeg) {
    // JPEG to JPEG keeps the source's metadata, set upright; anything the encoder wrote of its
    // own goes in every case. The colour profile follows the pixels' colour model.
    imagefile::TJpegMetadata Metadata;
    if (Info.Format == TImageFormat::Jpeg &&
        imagefile::ExtractJpegMetadata(Source.Data(), Source.Size(), Metadata)) {
      if (Options.StripMetadata) Metadata.Segments.clear();
      imagefile::NormaliseJpegMetadata(Metadata, Pixels.Width, Pixels.Height);
    }
    imagefile::DropIccProfile(Metadata);
    if (KeepIcc) imagefile::AddIccProfile(Metadata, Info.Icc);
    std::vector<uint8_t> Spliced;
    if (!imagefile::SpliceJpegMetadata(Encoded, Metadata, Spliced))
      return Failure(Job, "cannot carry its metadata over to the output");
    Encoded.swap(Spliced);
  }

  return WriteOutput(Job, Options, Encoded, Result, Clock);
}

}  // namespace lumstamp
