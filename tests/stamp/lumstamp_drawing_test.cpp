// The drawing steps of stamping: the region under the mark holds every pixel the mark changes,
// orientations map and turn alike, a JPEG stamped by its blocks changes only the blocks under the
// mark and shows it where the full path does whatever its orientation, and the renderer's own
// messages are kept off stderr.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <memory>
#include <set>
#include <cstring>
#include <string>
#include <vector>

#include "codec_support.h"
#include "imagefile/ImageCheck.h"
#include "imagefile/codec/Codec.h"
#include "jpeg_coefficients.h"
#include "imagefile/Orientation.h"
#include "lumstamp/Fonts.h"
#include "lumstamp/GdiplusSession.h"
#include "lumstamp/Logo.h"
#include "lumstamp/Options.h"
#include "lumstamp/Stamp.h"

using namespace lumstamp;
using namespace gdip;

namespace {

class Drawing : public ::testing::Test {
 protected:
  // GDI+ stays up until the test program ends: shut down straight after a text was measured,
  // fontconfig's teardown may still find the font cache in use by libgdiplus's font thread and abort.
  static void SetUpTestSuite() {
    static bool Started = [] {
      LoadFontAliases();
      const auto* Session = new TGdiplusSession;  // never shut down, see above
      return Session->Started();
    }();
    ASSERT_TRUE(Started);
  }
};

// The bounds of the pixels the whole-image drawing changes on a plain grey image.
TPixelRegion ChangedByDrawing(const TStampOptions& Options, const std::string& Text, uint32_t Width, uint32_t Height) {
  std::vector<uint32_t> Pixels(size_t(Width) * Height, 0xFF808080);
  GpBitmap* Bitmap = nullptr;
  EXPECT_EQ(GdipCreateBitmapFromScan0(INT(Width), INT(Height), INT(Width * 4), PixelFormat32bppPARGB,
                                      reinterpret_cast<uint8_t*>(Pixels.data()), &Bitmap),
            Ok);
  GpGraphics* Graphics = nullptr;
  EXPECT_EQ(GdipGetImageGraphicsContext(Bitmap, &Graphics), Ok);
  EXPECT_EQ(DrawStamp(Graphics, Width, Height, Options, Text), Ok);
  GdipDeleteGraphics(Graphics);
  GdipDisposeImage(Bitmap);
  uint32_t X0 = Width, Y0 = Height, X1 = 0, Y1 = 0;
  for (uint32_t Y = 0; Y < Height; ++Y)
    for (uint32_t X = 0; X < Width; ++X)
      if (Pixels[size_t(Y) * Width + X] != 0xFF808080) {
        X0 = std::min(X0, X), Y0 = std::min(Y0, Y), X1 = std::max(X1, X + 1), Y1 = std::max(Y1, Y + 1);
      }
  if (X1 <= X0) return {};
  return {X0, Y0, X1 - X0, Y1 - Y0};
}

// A flat logo of one premultiplied ARGB colour, made once.
std::shared_ptr<const TLogoImage> FlatLogo(uint32_t Width, uint32_t Height, uint32_t Pargb) {
  auto Logo = std::make_shared<TLogoImage>();
  Logo->Width = Width;
  Logo->Height = Height;
  Logo->Pixels.assign(size_t(Width) * Height, Pargb);
  return Logo;
}
const std::shared_ptr<const TLogoImage>& RedLogo() {
  static const auto Logo = FlatLogo(40, 24, 0xFFFF0000);
  return Logo;
}

TEST_F(Drawing, TheRegionUnderTheMarkHoldsEveryPixelItChanges) {
  const struct {
    const char* Name;
    const char* Text;
    void (*Set)(TStampOptions&);
  } Cases[] = {
      {"a logo alone, turned and scaled", "", [](TStampOptions& O) {
         O.Logo = RedLogo(), O.Angle = 37, O.Scale = 1.7, O.X = -60, O.Y = -40;
       }},
      {"a logo above two lines, turned", "two\r\nlines", [](TStampOptions& O) {
         O.Logo = RedLogo(), O.ImageSize = 30, O.ImageSizePercent = true, O.Angle = -25;
       }},
      {"a logo wider than the text, top left", "ab", [](TStampOptions& O) {
         O.Logo = RedLogo(), O.ImageSize = 260, O.ImageGap = 30, O.Align = taLeft, O.VAlign = vaTop;
       }},
      {"defaults", "Lumeno", [](TStampOptions&) {}},
      {"turned, wide outline", "Lumeno", [](TStampOptions& O) { O.Angle = 33, O.EdgeSize = 20; }},
      // Mitred corners reach furthest on sharp glyph corners under a thick pen.
      {"sharp corners, thick pen", "VWMAZ", [](TStampOptions& O) { O.EdgeSize = 14, O.Style = 0; }},
      {"scaled up, moved, origin pivot", "Lumeno", [](TStampOptions& O) {
         O.Scale = 1.5, O.X = 40, O.Y = 30, O.Pivot = watermark::TPivot::Origin, O.Angle = 20;
         O.Align = taLeft, O.VAlign = vaTop;
       }},
      {"two lines, top right", "two\r\nlines", [](TStampOptions& O) { O.Align = taRight, O.VAlign = vaTop; }},
      {"past the image's edge", "Lumeno", [](TStampOptions& O) { O.X = 260, O.Y = 150; }},
  };
  for (const auto& Case : Cases) {
    TStampOptions Options;
    Options.Alpha = 255;
    Options.EdgeAlpha = 255;
    Case.Set(Options);
    const uint32_t Width = 600, Height = 400;
    const TPixelRegion Changed = ChangedByDrawing(Options, Case.Text, Width, Height);
    ASSERT_FALSE(Changed.Empty()) << Case.Name;
    TPixelRegion Region;
    ASSERT_EQ(MarkRegion(Options, Case.Text, Width, Height, Region), Ok) << Case.Name;
    EXPECT_LE(Region.X, Changed.X) << Case.Name;
    EXPECT_LE(Region.Y, Changed.Y) << Case.Name;
    EXPECT_GE(Region.X + Region.Width, Changed.X + Changed.Width) << Case.Name;
    EXPECT_GE(Region.Y + Region.Height, Changed.Y + Changed.Height) << Case.Name;
    EXPECT_LE(Region.X + Region.Width, Width) << Case.Name;
    EXPECT_LE(Region.Y + Region.Height, Height) << Case.Name;
    // Not the whole image for a mark that covers a part of it.
    EXPECT_LT(uint64_t(Region.Width) * Region.Height, uint64_t(Width) * Height) << Case.Name;
  }
}

// The whole-image drawing on a white Width x Height image, premultiplied ARGB.
std::vector<uint32_t> DrawnOnWhite(const TStampOptions& Options, std::string_view Text, uint32_t Width,
                                   uint32_t Height) {
  std::vector<uint32_t> Pixels(size_t(Width) * Height, 0xFFFFFFFF);
  GpBitmap* Bitmap = nullptr;
  EXPECT_EQ(GdipCreateBitmapFromScan0(INT(Width), INT(Height), INT(Width * 4), PixelFormat32bppPARGB,
                                      reinterpret_cast<uint8_t*>(Pixels.data()), &Bitmap),
            Ok);
  GpGraphics* Graphics = nullptr;
  EXPECT_EQ(GdipGetImageGraphicsContext(Bitmap, &Graphics), Ok);
  EXPECT_EQ(DrawStamp(Graphics, Width, Height, Options, Text), Ok);
  GdipDeleteGraphics(Graphics);
  GdipDisposeImage(Bitmap);
  return Pixels;
}

// The bounds (left, top, right, bottom; right and bottom past the last) of the pixels of one
// colour, each channel within 60 of it; all zero when there is none.
std::vector<int> BoundsOf(const std::vector<uint32_t>& Pixels, uint32_t Width, uint32_t Rgb) {
  int Left = INT32_MAX, Top = INT32_MAX, Right = 0, Bottom = 0;
  for (size_t I = 0; I < Pixels.size(); ++I) {
    bool Near = true;
    for (int Shift : {0, 8, 16}) Near = Near && std::abs(int(Pixels[I] >> Shift & 0xFF) - int(Rgb >> Shift & 0xFF)) < 60;
    if (!Near) continue;
    const int X = int(I % Width), Y = int(I / Width);
    Left = std::min(Left, X), Top = std::min(Top, Y), Right = std::max(Right, X + 1), Bottom = std::max(Bottom, Y + 1);
  }
  if (Right == 0) return {0, 0, 0, 0};
  return {Left, Top, Right, Bottom};
}

// Drawn through the real GDI+: the logo's own pixels above the text's glyphs, the gap between, aligned
// over them by --align; the text where it was alone across, and the block's top, centre or bottom
// where the text's glyphs were alone. The logo's pixels stay as they were.
TEST_F(Drawing, DrawsTheLogoAboveTheTextAsOneBlock) {
  const uint32_t Width = 480, Height = 320;
  const auto Logo = RedLogo();
  const std::vector<uint32_t> LogoBefore = Logo->Pixels;
  for (const uint8_t Align : {taLeft, taCenter, taRight}) {
    for (const uint8_t VAlign : {vaTop, vaCenter, vaBottom}) {
      SCOPED_TRACE("align " + std::to_string(Align) + ", valign " + std::to_string(VAlign));
      TStampOptions Options;
      Options.Size = 40;
      Options.Color = 0xFF0000;  // blue, red in the low byte
      Options.Alpha = 255;
      Options.EdgeAlpha = 0;
      Options.Angle = 0;
      Options.Align = Align;
      Options.VAlign = VAlign;
      Options.ImageGap = 12;
      const std::vector<int> Alone = BoundsOf(DrawnOnWhite(Options, "Hello", Width, Height), Width, 0x0000FF);
      Options.Logo = Logo;
      const std::vector<uint32_t> Drawn = DrawnOnWhite(Options, "Hello", Width, Height);
      const std::vector<int> Text = BoundsOf(Drawn, Width, 0x0000FF), Red = BoundsOf(Drawn, Width, 0xFF0000);
      ASSERT_GT(Alone[2], 0);
      ASSERT_GT(Text[2], 0);
      // The logo at its own size, unblurred, the gap (one pixel for the glyphs' anti-aliasing) below it.
      EXPECT_EQ(Red[2] - Red[0], 40);
      EXPECT_EQ(Red[3] - Red[1], 24);
      EXPECT_EQ(Drawn[size_t(Red[1]) * Width + Red[0]], 0xFFFF0000u);
      EXPECT_NEAR(Text[1] - Red[3], 12, 1);
      // Across, the text as alone, the logo over it.
      EXPECT_EQ(Text[0], Alone[0]);
      EXPECT_EQ(Text[2], Alone[2]);
      const int Over[] = {Red[0] - Text[0], (Red[0] + Red[2]) - (Text[0] + Text[2]), Red[2] - Text[2]};
      EXPECT_LE(std::abs(Over[Align == taLeft ? 0 : Align == taCenter ? 1 : 2]), Align == taCenter ? 2 : 1);
      // Down, the block where the text alone was.
      const int Place[] = {Red[1] - Alone[1], (Red[1] + Text[3]) - (Alone[1] + Alone[3]), Text[3] - Alone[3]};
      EXPECT_LE(std::abs(Place[VAlign == vaTop ? 0 : VAlign == vaCenter ? 1 : 2]), VAlign == vaCenter ? 2 : 1);
    }
  }
  EXPECT_EQ(Logo->Pixels, LogoBefore);
}

TEST_F(Drawing, NothingDrawnIsAnEmptyRegion) {
  TStampOptions Options;
  Options.Scale = 0;
  TPixelRegion Region{1, 2, 3, 4};
  EXPECT_EQ(MarkRegion(Options, "Lumeno", 600, 400, Region), Ok);
  EXPECT_TRUE(Region.Empty());
  Options.Scale = 1;
  Options.X = 5000;  // far off the picture
  EXPECT_EQ(MarkRegion(Options, "Lumeno", 600, 400, Region), Ok);
  EXPECT_TRUE(Region.Empty());
}

TEST_F(Drawing, TheRenderersMessagesAreKeptNotPrinted) {
  using TLog = void (*)(const char*, int, const char*, ...);
  auto* Log = reinterpret_cast<TLog>(dlsym(RTLD_DEFAULT, "g_log"));
  ASSERT_NE(Log, nullptr) << "GLib comes with libgdiplus";
  TakeRendererMessages();
  const std::string Stderr = codec_support::CaptureStderr([&] {
    Log("Pango", 1 << 3, "%s", "pango_layout_set_font_description: assertion failed");  // a critical
    Log(nullptr, 1 << 4, "%s", "a warning");
  });
  EXPECT_EQ(Stderr, "");
  EXPECT_EQ(TakeRendererMessages(), "Pango: pango_layout_set_font_description: assertion failed; a warning");
  EXPECT_EQ(TakeRendererMessages(), "");
}

// The pixels of a stamped file as a viewer shows them: decoded and turned upright.
imagefile::TPixelBuffer Shown(const codec_support::TBytes& File) {
  imagefile::TSourceInfo Info;
  imagefile::TPixelBuffer Pixels, Spare;
  EXPECT_TRUE(imagefile::DecodeImage(File.data(), File.size(), 1'000'000, Info, Pixels).Ok());
  imagefile::TurnUpright(Pixels, Info.Orientation, Spare);
  return Pixels;
}

// Where the mark's opaque magenta fill shows: how many pixels, their centre, and their bounds
// (left, top, right, bottom; right and bottom past the last).
struct TMarkShape {
  size_t Pixels = 0;
  double CentreX = 0, CentreY = 0;
  uint32_t Bounds[4] = {UINT32_MAX, UINT32_MAX, 0, 0};
};
TMarkShape MarkShape(const imagefile::TPixelBuffer& Picture) {
  TMarkShape Shape;
  for (uint32_t Y = 0; Y < Picture.Height; ++Y)
    for (uint32_t X = 0; X < Picture.Width; ++X) {
      const uint8_t* P = Picture.Row(Y) + X * Picture.Channels();
      if (!(P[0] > 170 && P[1] < 110 && P[2] > 170)) continue;
      ++Shape.Pixels;
      Shape.CentreX += X, Shape.CentreY += Y;
      Shape.Bounds[0] = std::min(Shape.Bounds[0], X), Shape.Bounds[1] = std::min(Shape.Bounds[1], Y);
      Shape.Bounds[2] = std::max(Shape.Bounds[2], X + 1), Shape.Bounds[3] = std::max(Shape.Bounds[3], Y + 1);
    }
  if (Shape.Pixels) Shape.CentreX /= double(Shape.Pixels), Shape.CentreY /= double(Shape.Pixels);
  return Shape;
}

// JPEG to JPEG by default: for each orientation and with the mark inside, across an edge and over a
// corner, the orientation tag stays, the blocks that change lie within the MCUs around where the
// full path (--reencode, written upright) drew, and a viewer shows the mark where the full path has it.
TEST_F(Drawing, AJpegStampedByItsBlocksShowsTheMarkWhereTheFullPathDoesInEveryOrientation) {
  codec_support::TScratchDir Dir;
  // 4:2:0, a size that is no multiple of the MCU, detail everywhere.
  ASSERT_TRUE(codec_support::RunTool("convert -size 203x131 gradient:navy-orange -swirl 60 -sampling-factor 2x2 "
                                     "-quality 85 " + Dir.Path("plain.jpg")));
  const struct {
    const char* Name;
    void (*Set)(TStampOptions&);
  } Places[] = {
      {"inside", [](TStampOptions&) {}},
      {"across the right edge", [](TStampOptions& O) { O.Align = taRight, O.X = 25; }},
      {"over the bottom-left corner", [](TStampOptions& O) { O.Align = taLeft, O.VAlign = vaBottom, O.X = -12, O.Y = 14; }},
  };
  TStampOptions MarkedMW;
  std::string Error;
  ASSERT_TRUE(MarkedMW.Text.Parse("MW", Error));
  for (const uint16_t Orientation : {1, 3, 6, 8}) {
    // Appended, not "o" + ...: GCC 12 warns falsely (-Wrestrict) on that form inlined here.
    const std::string Source = Dir.Path(std::string("o").append(std::to_string(Orientation)).append(".jpg"));
    ASSERT_TRUE(codec_support::RunTool("cp " + Dir.Path("plain.jpg") + " " + Source +
                                       " && exiftool -q -overwrite_original -Orientation#=" +
                                       std::to_string(Orientation) + " " + Source));
    const codec_support::TBytes SourceBytes = codec_support::ReadFileBytes(Source);
    const jpeg_coefficients::TCoefficients Before = jpeg_coefficients::ReadCoefficients(SourceBytes);
    ASSERT_TRUE(Before.Ok);
    for (const auto& Place : Places) {
      SCOPED_TRACE("orientation " + std::to_string(Orientation) + ", " + Place.Name);
      TStampOptions Options = MarkedMW;
      Options.Size = 40;
      Options.Color = 0xFF00FF;
      Options.Alpha = 255;
      Options.EdgeAlpha = 0;
      Options.Overwrite = true;
      Place.Set(Options);
      TStampJob Job;
      Job.Input = Source;
      Job.Output = Dir.Path("blocks.jpg");
      ASSERT_EQ(StampFile(Job, Options).Outcome, TStampOutcome::Stamped);
      Options.Reencode = true;
      Job.Output = Dir.Path("full.jpg");
      ASSERT_EQ(StampFile(Job, Options).Outcome, TStampOutcome::Stamped);
      const codec_support::TBytes Blocks = codec_support::ReadFileBytes(Dir.Path("blocks.jpg"));
      const codec_support::TBytes Full = codec_support::ReadFileBytes(Dir.Path("full.jpg"));

      imagefile::THeaderInfo Header;
      ASSERT_EQ(imagefile::InspectImage(Blocks.data(), Blocks.size(), UINT64_MAX, Header), imagefile::TProblem::None);
      EXPECT_EQ(Header.Orientation, Orientation);
      EXPECT_EQ(Header.Width, Before.Width);

      // Where the full path's picture shows the mark, upright; mapped to stored pixels.
      const imagefile::TPixelBuffer FullShown = Shown(Full), BlocksShown = Shown(Blocks);
      // Chroma is sampled on another grid once the picture is turned, so the two masks differ at
      // the glyphs' edges: their bounds and centres must agree.
      const TMarkShape FullMark = MarkShape(FullShown), BlocksMark = MarkShape(BlocksShown);
      ASSERT_GT(FullMark.Pixels, 100u) << "no mark";
      ASSERT_GT(BlocksMark.Pixels, 100u) << "no mark";
      EXPECT_NEAR(BlocksMark.CentreX, FullMark.CentreX, 1.0);
      EXPECT_NEAR(BlocksMark.CentreY, FullMark.CentreY, 1.0);
      for (int Side = 0; Side < 4; ++Side) EXPECT_NEAR(BlocksMark.Bounds[Side], FullMark.Bounds[Side], 2) << Side;
      const uint32_t Left = FullMark.Bounds[0], Top = FullMark.Bounds[1];
      const uint32_t Right = FullMark.Bounds[2], Bottom = FullMark.Bounds[3];

      // Every changed block lies in the MCUs around the mark (one MCU more for its anti-aliased edge).
      const imagefile::TPixelRect Stored =
          imagefile::MapRect(imagefile::UprightToStored(Orientation, Before.Width, Before.Height), Left, Top,
                             Right - Left, Bottom - Top);
      const uint32_t Uw = jpeg_coefficients::UnitWidth(Before), Uh = jpeg_coefficients::UnitHeight(Before);
      imagefile::TPixelRect Around;
      Around.X = Stored.X > Uw ? Stored.X - Uw : 0;
      Around.Y = Stored.Y > Uh ? Stored.Y - Uh : 0;
      Around.Width = Stored.X + Stored.Width + Uw - Around.X;
      Around.Height = Stored.Y + Stored.Height + Uh - Around.Y;
      const std::set<jpeg_coefficients::TUnit> Changed =
          jpeg_coefficients::DifferingUnits(Before, jpeg_coefficients::ReadCoefficients(Blocks));
      const std::set<jpeg_coefficients::TUnit> Allowed = jpeg_coefficients::UnitsUnder(Before, Around, false);
      EXPECT_FALSE(Changed.empty());
      for (const auto& Unit : Changed)
        EXPECT_TRUE(Allowed.count(Unit)) << "MCU " << Unit.first << "," << Unit.second << " changed";
      EXPECT_LT(Changed.size(), Allowed.size() + 1);
    }
  }
}

// A picture whose every pixel differs, stored with each orientation from its upright form; turned
// upright, it is the upright picture again, and a point maps where its pixel went.
TEST(Orientation, TurningAndMappingAgreeForEveryOrientation) {
  const uint32_t UprightWidth = 7, UprightHeight = 4;
  for (uint16_t Orientation = 1; Orientation <= 8; ++Orientation) {
    const bool Swaps = imagefile::SwapsSides(Orientation);
    const uint32_t StoredWidth = Swaps ? UprightHeight : UprightWidth;
    const uint32_t StoredHeight = Swaps ? UprightWidth : UprightHeight;
    const imagefile::TAffine Map = imagefile::UprightToStored(Orientation, StoredWidth, StoredHeight);
    // The whole upright picture is the whole stored image; its top-left pixel the stored pixel holding it.
    const imagefile::TPixelRect Whole = imagefile::MapRect(Map, 0, 0, UprightWidth, UprightHeight);
    EXPECT_EQ(std::vector<uint32_t>({Whole.X, Whole.Y, Whole.Width, Whole.Height}),
              std::vector<uint32_t>({0, 0, StoredWidth, StoredHeight})) << Orientation;
    const imagefile::TPixelRect Corner = imagefile::MapRect(Map, 0, 0, 1, 1);
    EXPECT_EQ(Corner.Width * Corner.Height, 1u) << Orientation;
    imagefile::TPixelBuffer Stored, Spare;
    Stored.Reset(StoredWidth, StoredHeight, imagefile::TPixelLayout::Bgr);
    std::fill(Stored.Bytes.begin(), Stored.Bytes.end(), 0);
    for (uint32_t V = 0; V < UprightHeight; ++V)
      for (uint32_t U = 0; U < UprightWidth; ++U) {
        // The upright pixel's centre, mapped, lands in the stored pixel holding it.
        const float Cx = U + 0.5f, Cy = V + 0.5f;
        const auto X = uint32_t(Map.M11 * Cx + Map.M21 * Cy + Map.Dx);
        const auto Y = uint32_t(Map.M12 * Cx + Map.M22 * Cy + Map.Dy);
        ASSERT_LT(X, StoredWidth);
        ASSERT_LT(Y, StoredHeight);
        uint8_t* P = Stored.Row(Y) + X * 3;
        P[0] = uint8_t(U), P[1] = uint8_t(V), P[2] = 200;
      }
    imagefile::TurnUpright(Stored, Orientation, Spare);
    ASSERT_EQ(Stored.Width, UprightWidth) << Orientation;
    ASSERT_EQ(Stored.Height, UprightHeight) << Orientation;
    for (uint32_t V = 0; V < UprightHeight; ++V)
      for (uint32_t U = 0; U < UprightWidth; ++U)
        EXPECT_EQ(codec_support::PixelAt(Stored, U, V), (std::vector<int>{int(U), int(V), 200}))
            << "orientation " << Orientation << " at " << U << "," << V;
  }
}

}  // namespace
