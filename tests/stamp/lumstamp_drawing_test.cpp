// The drawing steps of stamping: the region under the mark holds every pixel the mark changes,
// orientations map and turn alike, a JPEG stamped by its blocks changes only the blocks under the
// mark and shows it where the full path does whatever its orientation, and the renderer's own
// messages are kept off stderr.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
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

// The whole-image drawing on a Width x Height image filled with Background, premultiplied ARGB.
std::vector<uint32_t> DrawnOn(uint32_t Background, const TStampOptions& Options, std::string_view Text,
                              uint32_t Width, uint32_t Height) {
  std::vector<uint32_t> Pixels(size_t(Width) * Height, Background);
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

// The bounds of the pixels the whole-image drawing changes on a plain grey image.
TPixelRegion ChangedByDrawing(const TStampOptions& Options, const std::string& Text, uint32_t Width, uint32_t Height) {
  const std::vector<uint32_t> Pixels = DrawnOn(0xFF808080, Options, Text, Width, Height);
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
      const std::vector<int> Alone = BoundsOf(DrawnOn(0xFFFFFFFF, Options, "Hello", Width, Height), Width, 0x0000FF);
      Options.Logo = Logo;
      const std::vector<uint32_t> Drawn = DrawnOn(0xFFFFFFFF, Options, "Hello", Width, Height);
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

// A JPEG stamped by default (by its blocks, or whole where the mark needs it) and with --reencode:
// the two outputs' bytes, empty where stamping failed.
struct TBothWays {
  codec_support::TBytes Default, Reencoded;
};
TBothWays StampBothWays(const codec_support::TScratchDir& Dir, const std::string& Source, TStampOptions Options) {
  TBothWays Out;
  TStampJob Job;
  Job.Input = Source;
  Options.Overwrite = true;
  for (const bool Reencode : {false, true}) {
    Options.Reencode = Reencode;
    Job.Output = Dir.Path(Reencode ? "reencoded.jpg" : "default.jpg");
    EXPECT_EQ(StampFile(Job, Options).Outcome, TStampOutcome::Stamped);
    (Reencode ? Out.Reencoded : Out.Default) = codec_support::ReadFileBytes(Job.Output);
  }
  return Out;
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
      Place.Set(Options);
      const TBothWays Stamped = StampBothWays(Dir, Source, Options);
      const codec_support::TBytes &Blocks = Stamped.Default, &Full = Stamped.Reencoded;
      ASSERT_FALSE(Blocks.empty() || Full.empty());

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
          imagefile::MapRect(Orientation, Before.Width, Before.Height, Left, Top, Right - Left, Bottom - Top);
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

// A picture stamped with a photo's text as lumstamp draws it: the region under the mark found, then
// painted.
imagefile::TPixelBuffer Stamped(const TStampOptions& Options, std::string_view Text, uint32_t Width, uint32_t Height) {
  imagefile::TPixelBuffer Pixels;
  Pixels.Reset(Width, Height, imagefile::TPixelLayout::Bgr);
  std::fill(Pixels.Bytes.begin(), Pixels.Bytes.end(), 0x80);
  TPixelRegion Region;
  EXPECT_EQ(MarkRegion(Options, Text, Width, Height, Region), Ok);
  EXPECT_EQ(PaintRegion(Pixels, Region, imagefile::TAffine(), Width, Height, Options, Text), Ok);
  return Pixels;
}

// Where an opaque magenta fill shows.
std::vector<bool> MagentaMask(const imagefile::TPixelBuffer& Picture) {
  std::vector<bool> Mask(size_t(Picture.Width) * Picture.Height);
  for (uint32_t Y = 0; Y < Picture.Height; ++Y)
    for (uint32_t X = 0; X < Picture.Width; ++X) {
      const uint8_t* P = Picture.Row(Y) + X * Picture.Channels();
      Mask[size_t(Y) * Picture.Width + X] = P[0] > 170 && P[1] < 110 && P[2] > 170;
    }
  return Mask;
}

// A grid of opaque magenta marks; Text is also the options' own, for whole files stamped.
TStampOptions MagentaTiles(const char* Text, double SizePercent) {
  TStampOptions Options;
  std::string Error;
  EXPECT_TRUE(Options.Text.Parse(Text, Error)) << Error;
  Options.Size = SizePercent;
  Options.SizePercent = true;
  Options.Color = 0xFF00FF;
  Options.Alpha = 255;
  Options.EdgeAlpha = 0;
  Options.Tile = true;
  return Options;
}

// Every ninth of the picture (its 3 x 3 cells) receives the mark, whatever the turn and the shape;
// the region to paint is then the whole image.
TEST_F(Drawing, ATiledMarkCoversEveryNinthOfThePicture) {
  const struct {
    uint32_t Width, Height;
  } Sizes[] = {{600, 400}, {240, 720}};
  for (const auto& Size : Sizes) {
    for (const double Angle : {0.0, 30.0, -45.0, 90.0, 180.0}) {
      SCOPED_TRACE(std::to_string(Size.Width) + "x" + std::to_string(Size.Height) + " at " + std::to_string(Angle));
      TStampOptions Options = MagentaTiles("Lumeno", 6);
      Options.Angle = Angle;
      Options.TileGapX = Options.TileGapY = 4, Options.TileGapXPercent = Options.TileGapYPercent = true;
      TPixelRegion Region;
      ASSERT_EQ(MarkRegion(Options, "Lumeno", Size.Width, Size.Height, Region), Ok);
      EXPECT_EQ(std::vector<uint32_t>({Region.X, Region.Y, Region.Width, Region.Height}),
                std::vector<uint32_t>({0, 0, Size.Width, Size.Height}));
      const std::vector<bool> Mask = MagentaMask(Stamped(Options, "Lumeno", Size.Width, Size.Height));
      for (uint32_t Cell = 0; Cell < 9; ++Cell) {
        const uint32_t X0 = Cell % 3 * Size.Width / 3, X1 = (Cell % 3 + 1) * Size.Width / 3;
        const uint32_t Y0 = Cell / 3 * Size.Height / 3, Y1 = (Cell / 3 + 1) * Size.Height / 3;
        size_t Marked = 0;
        for (uint32_t Y = Y0; Y < Y1; ++Y)
          for (uint32_t X = X0; X < X1; ++X) Marked += Mask[size_t(Y) * Size.Width + X];
        // A tenth of the cell at least: the copies are about their own size apart.
        EXPECT_GT(Marked, size_t(X1 - X0) * (Y1 - Y0) / 10) << "cell " << Cell;
      }
    }
  }
  // Without --tile, the one mark covers the middle only.
  TStampOptions Alone = MagentaTiles("Lumeno", 6);
  Alone.Tile = false;
  const std::vector<bool> Mask = MagentaMask(Stamped(Alone, "Lumeno", 600, 400));
  EXPECT_FALSE(Mask[size_t(30) * 600 + 30] || Mask[size_t(370) * 600 + 570]);
}

// The grid goes through the mark where it would stand alone (by default the image's centre), and
// with the size and gaps in percent (the outline's width too small to matter), or the pixel values
// scaled by --canvas, a photo and its half-size copy show the same picture.
TEST_F(Drawing, ATiledGridIsAnchoredAtTheMarkAndLooksAlikeAtHalfTheSize) {
  const struct {
    const char* Name;
    void (*Set)(TStampOptions&);
  } Cases[] = {
      {"in percent", [](TStampOptions& O) {
         O.TileGapX = 3, O.TileGapY = 4, O.TileGapXPercent = O.TileGapYPercent = true, O.EdgeSize = 0.01;
       }},
      {"scaled by the canvas", [](TStampOptions& O) {
         O.Size = 30, O.SizePercent = false, O.TileGapX = 24, O.TileGapY = 18, O.EdgeSize = 3;
         O.CanvasWidth = 800, O.CanvasHeight = 600;
       }},
  };
  for (const auto& Case : Cases) {
    for (const double Angle : {0.0, 25.0, -70.0}) {
      SCOPED_TRACE(std::string(Case.Name) + " at " + std::to_string(Angle));
      TStampOptions Options = MagentaTiles("Lumeno", 5);
      Options.Angle = Angle;
      Case.Set(Options);
      const std::vector<bool> Large = MagentaMask(Stamped(Options, "Lumeno", 800, 600));
      const std::vector<bool> Small = MagentaMask(Stamped(Options, "Lumeno", 400, 300));
      // Each pixel of the small picture against the large one's 2 x 2 pixels over it: where those
      // agree, so must the small one.
      size_t Compared = 0, Differ = 0, SmallMarked = 0;
      for (uint32_t Y = 0; Y < 300; ++Y)
        for (uint32_t X = 0; X < 400; ++X) {
          const size_t Big = size_t(2 * Y) * 800 + 2 * X;
          const int Count = Large[Big] + Large[Big + 1] + Large[Big + 800] + Large[Big + 801];
          SmallMarked += Small[size_t(Y) * 400 + X];
          if (Count != 0 && Count != 4) continue;
          ++Compared;
          Differ += Small[size_t(Y) * 400 + X] != (Count == 4);
        }
      EXPECT_GT(SmallMarked, 120000u / 10);
      // The glyphs' edges differ at 15 and 30 pixels (a few percent); a grid that drifts, half a
      // pitch off, differs in a fifth or more.
      EXPECT_LT(Differ, Compared / 12) << Differ << " of " << Compared;
      // Copy for copy, the small picture's grid is the large one's halved (the mark's own frame is
      // the image's pixels, before the turn); at the edges, where only the anti-aliasing's pixel
      // reaches in, one may have a copy more.
      std::vector<watermark::TMarkOffset> LargeGrid, SmallGrid;
      ASSERT_EQ(MarkOffsets(Options, "Lumeno", 800, 600, LargeGrid), Ok);
      ASSERT_EQ(MarkOffsets(Options, "Lumeno", 400, 300, SmallGrid), Ok);
      size_t Inside = 0;
      for (const watermark::TMarkOffset& Copy : SmallGrid) {
        if (std::hypot(Copy.X, Copy.Y) > 120) continue;
        ++Inside;
        double Nearest = 1e9;
        for (const watermark::TMarkOffset& Other : LargeGrid)
          Nearest = std::min(Nearest, std::hypot(Other.X - 2.0 * Copy.X, Other.Y - 2.0 * Copy.Y));
        EXPECT_LT(Nearest, 0.25) << Copy.X << "," << Copy.Y;
      }
      EXPECT_GT(Inside, 8u);

      // The mark alone is one of the grid's copies.
      TStampOptions Alone = Options;
      Alone.Tile = false;
      const std::vector<bool> One = MagentaMask(Stamped(Alone, "Lumeno", 800, 600));
      size_t InOne = 0, AlsoInGrid = 0;
      for (size_t I = 0; I < One.size(); ++I) InOne += One[I], AlsoInGrid += One[I] && Large[I];
      EXPECT_GT(InOne, 500u);
      EXPECT_GE(AlsoInGrid, InOne * 99 / 100);
    }
  }
}

// The rows of the grid run along --angle: with one row in sight (a gap down the size of the picture)
// and a mark taller than it is wide, the marked pixels' main axis is the row's.
TEST_F(Drawing, TheGridTurnsWithTheAngle) {
  for (const double Angle : {0.0, 20.0, -35.0, 60.0, 90.0}) {
    TStampOptions Options = MagentaTiles("I", 8);
    Options.Angle = Angle;
    Options.TileGapX = 30, Options.TileGapY = 100;
    Options.TileGapYPercent = true;
    const uint32_t Width = 600, Height = 400;
    const std::vector<bool> Mask = MagentaMask(Stamped(Options, "I", Width, Height));
    double N = 0, Sx = 0, Sy = 0, Sxx = 0, Syy = 0, Sxy = 0;
    for (uint32_t Y = 0; Y < Height; ++Y)
      for (uint32_t X = 0; X < Width; ++X)
        if (Mask[size_t(Y) * Width + X]) N += 1, Sx += X, Sy += Y, Sxx += double(X) * X, Syy += double(Y) * Y, Sxy += double(X) * Y;
    ASSERT_GT(N, 500) << Angle;
    const double Cxx = Sxx / N - Sx * Sx / N / N, Cyy = Syy / N - Sy * Sy / N / N, Cxy = Sxy / N - Sx * Sy / N / N;
    const double Axis = 0.5 * std::atan2(2 * Cxy, Cxx - Cyy) * 180 / M_PI;
    // Clockwise on the picture (y down) is a positive angle; an axis is the same half a turn on.
    const double Off = std::remainder(Axis - Angle, 180.0);
    EXPECT_NEAR(Off, 0, 2) << "angle " << Angle << ": rows along " << Axis;
    // The row passes through the centre, where the mark alone stands.
    EXPECT_NEAR(Sx / N, Width / 2.0, Width / 8.0) << Angle;
    EXPECT_NEAR(Sy / N, Height / 2.0, Height / 8.0) << Angle;
  }
}

// A region painted band by band gives the very bytes one surface over it gives: each band draws the
// copies that reach into it, moved by whole rows.
TEST_F(Drawing, BandsPaintExactlyWhatOneSurfacePaints) {
  const struct {
    const char* Name;
    uint16_t Orientation;
    void (*Set)(TStampOptions&);
  } Cases[] = {
      {"a turned grid", 1, [](TStampOptions& O) { O.Tile = true, O.Angle = 30, O.Size = 7, O.SizePercent = true; }},
      {"a grid, stored on its side", 6, [](TStampOptions& O) { O.Tile = true, O.Angle = -15, O.TileGapX = 9; }},
      {"one large mark", 1, [](TStampOptions& O) { O.Size = 45, O.SizePercent = true, O.Angle = -20, O.EdgeSize = 5; }},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TStampOptions Options;
    const std::string_view Text = "Lumeno\r\nbands";
    Options.Alpha = 160;
    Options.EdgeAlpha = 220;
    Case.Set(Options);
    const uint32_t UprightWidth = 377, UprightHeight = 500;
    const bool Sideways = imagefile::SwapsSides(Case.Orientation);
    imagefile::TPixelBuffer Source;
    Source.Reset(Sideways ? UprightHeight : UprightWidth, Sideways ? UprightWidth : UprightHeight,
                 imagefile::TPixelLayout::Bgra);
    for (uint32_t Y = 0; Y < Source.Height; ++Y)
      for (uint32_t X = 0; X < Source.Width; ++X) {
        uint8_t* P = Source.Row(Y) + X * 4;
        P[0] = uint8_t(X * 7 + Y), P[1] = uint8_t(Y * 3), P[2] = uint8_t(X ^ Y), P[3] = uint8_t(128 + (X + Y) % 128);
      }
    const imagefile::TAffine Map = imagefile::UprightToStored(Case.Orientation, Source.Width, Source.Height);
    TPixelRegion Upright;
    ASSERT_EQ(MarkRegion(Options, Text, UprightWidth, UprightHeight, Upright), Ok);
    const imagefile::TPixelRect Stored = imagefile::MapRect(Case.Orientation, Source.Width, Source.Height, Upright.X,
                                                            Upright.Y, Upright.Width, Upright.Height);
    const TPixelRegion Region{Stored.X, Stored.Y, Stored.Width, Stored.Height};
    ASSERT_GT(Region.Height, 100u);
    imagefile::TPixelBuffer Whole = Source;
    ASSERT_EQ(PaintRegion(Whole, Region, Map, UprightWidth, UprightHeight, Options, Text, {UINT64_MAX, UINT32_MAX}), Ok);
    EXPECT_NE(Whole.Bytes, Source.Bytes) << "nothing drawn";
    // Bands the region's width: the very bytes.
    const uint32_t Rows = 23;
    const TBands Bands{uint64_t(Region.Width) * Rows, Region.Width};
    ASSERT_EQ(BandRows(Region.Width, Bands), Rows);
    imagefile::TPixelBuffer Banded = Source;
    ASSERT_EQ(PaintRegion(Banded, Region, Map, UprightWidth, UprightHeight, Options, Text, Bands), Ok);
    EXPECT_EQ(Banded.Bytes, Whole.Bytes);
    // Parts narrower than the region (only a region wider than 16384 pixels is cut so): the
    // renderer's anti-aliasing comes out a little differently from another left edge, by at most
    // 8 levels in under 1% of the bytes.
    imagefile::TPixelBuffer Parts = Source;
    ASSERT_EQ(PaintRegion(Parts, Region, Map, UprightWidth, UprightHeight, Options, Text, {uint64_t(101) * Rows, 101}),
              Ok);
    size_t Differ = 0;
    int Largest = 0;
    for (size_t I = 0; I < Whole.Bytes.size(); ++I) {
      Differ += Whole.Bytes[I] != Parts.Bytes[I];
      Largest = std::max(Largest, std::abs(int(Whole.Bytes[I]) - int(Parts.Bytes[I])));
    }
    EXPECT_LE(Largest, 8);
    EXPECT_LT(Differ, Whole.Bytes.size() / 100);
  }
}

// A logo for the core to draw: Width x Height opaque pixels, each of another colour, over Pixels.
struct TTestLogo {
  std::vector<uint32_t> Pixels;
  GpBitmap* Image = nullptr;
  TTestLogo(uint32_t Width, uint32_t Height) : Pixels(size_t(Width) * Height) {
    for (size_t I = 0; I < Pixels.size(); ++I) Pixels[I] = 0xFF000000 | (uint32_t(I * 40503u + 0x304050) & 0xFFFFFF);
    EXPECT_EQ(GdipCreateBitmapFromScan0(INT(Width), INT(Height), INT(Width * 4), PixelFormat32bppPARGB,
                                        reinterpret_cast<uint8_t*>(Pixels.data()), &Image),
              Ok);
  }
  ~TTestLogo() {
    if (Image) GdipDisposeImage(Image);
  }
};

// The core draws a grid by drawing the mark, its text and its logo, once and laying it at each copy's
// place (rounded to whole device pixels); a drawing of each copy at that place gives the same picture
// within the rounding of colours composited in two steps instead of one (at most 2 levels a
// channel), but for a few anti-aliased pixels where copies meet or the picture ends (at most one in
// 10,000, 16 levels). A copy that left out part of the mark (the logo beyond the text's bounds)
// would differ there by far more.
TEST_F(Drawing, TheCopiesOfAGridMatchADrawingOfEachCopy) {
  const uint32_t Width = 640, Height = 480;
  TTestLogo Logo(60, 36);
  const struct {
    const char* Name;
    const char16_t* Text;
    bool WithLogo;
    uint8_t Align;
  } Cases[] = {
      {"the text", u"Lumeno", false, taCenter},
      {"the text under a logo", u"Lumeno", true, taCenter},
      {"the text under a logo, right-aligned", u"Lumeno", true, taRight},
      {"a logo alone", u"", true, taCenter},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    watermark::TWatermarkLook Look;
    Look.FontFamily = u"Lato Black";
    Look.Style = 3;
    Look.TextAlign = Case.Align;
    Look.EmSize = 60;
    Look.Angle = 25;
    Look.FillArgb = 0x96FFD040;
    Look.OutlineArgb = 0xC8204080;
    Look.OutlineWidth = 4;
    Look.Pivot = watermark::TPivot::Center;
    if (Case.WithLogo) {
      Look.Logo.Image = Logo.Image;
      Look.Logo.Width = 60, Look.Logo.Height = 36, Look.Logo.Gap = 8, Look.Logo.Alpha = 220;
    }
    std::vector<watermark::TMarkOffset> Offsets;
    for (int Row = -3; Row <= 3; ++Row)
      for (int Column = -2; Column <= 2; ++Column) Offsets.push_back({Column * 271.3f, Row * 97.6f});
    const GpRect Layout(0, 0, INT(Width), INT(Height));
    const auto Surface = [&](auto Draw) {
      std::vector<uint32_t> Pixels(size_t(Width) * Height);
      for (size_t I = 0; I < Pixels.size(); ++I) Pixels[I] = 0xFF000000 | uint32_t(I * 2654435761u >> 8 & 0x7F7F7F);
      GpBitmap* Bitmap = nullptr;
      EXPECT_EQ(GdipCreateBitmapFromScan0(INT(Width), INT(Height), INT(Width * 4), PixelFormat32bppPARGB,
                                          reinterpret_cast<uint8_t*>(Pixels.data()), &Bitmap),
                Ok);
      GpGraphics* Graphics = nullptr;
      EXPECT_EQ(GdipGetImageGraphicsContext(Bitmap, &Graphics), Ok);
      Draw(Graphics);
      GdipDeleteGraphics(Graphics);
      GdipDisposeImage(Bitmap);
      return Pixels;
    };
    const std::vector<uint32_t> Grid = Surface([&](GpGraphics* Graphics) {
      watermark::TWatermarkLook All = Look;
      All.Offsets = Offsets;
      EXPECT_EQ(watermark::DrawWatermarkPath(Graphics, Layout, All, Case.Text), Ok);
    });
    watermark::TMarkFrame Frame;
    Surface([&](GpGraphics* Graphics) {
      EXPECT_EQ(watermark::MeasureMarkFrame(Graphics, Layout, Look, Case.Text, Frame), Ok);
    });
    const std::vector<uint32_t> Each = Surface([&](GpGraphics* Graphics) {
      for (const watermark::TMarkOffset& Offset : Offsets) {
        GpMatrix* Place = nullptr;
        GdipCreateMatrix2(1, 0, 0, 1, std::round(Frame.M11 * Offset.X + Frame.M21 * Offset.Y),
                          std::round(Frame.M12 * Offset.X + Frame.M22 * Offset.Y), &Place);
        GdipSetWorldTransform(Graphics, Place);
        GdipDeleteMatrix(Place);
        EXPECT_EQ(watermark::DrawWatermarkPath(Graphics, Layout, Look, Case.Text), Ok);
      }
    });
    size_t Changed = 0, Beyond = 0;
    int Largest = 0;
    const std::vector<uint32_t> Before = Surface([](GpGraphics*) {});
    for (size_t I = 0; I < Grid.size(); ++I) {
      Changed += Each[I] != Before[I];
      int Difference = 0;
      for (int Shift = 0; Shift < 32; Shift += 8)
        Difference = std::max(Difference, std::abs(int(Grid[I] >> Shift & 0xFF) - int(Each[I] >> Shift & 0xFF)));
      Largest = std::max(Largest, Difference);
      Beyond += Difference > 2;
    }
    EXPECT_GT(Changed, Grid.size() / (Case.Text[0] ? 5 : 20)) << "the copies cover a good part of the picture";
    EXPECT_LE(Beyond, Grid.size() / 10000) << "pixels more than 2 levels apart";
    EXPECT_LE(Largest, 16);
  }
}

// The mark's own frame, whose bounds set the grid's pitch, holds the logo's rectangle as well as
// the text's path, each where the block puts it (the text moved down below the logo), at every
// alignment, whatever the turn and scale; a logo alone is its rectangle.
TEST_F(Drawing, TheMarksFrameHoldsTheLogoAndTheText) {
  const GpRect Layout(0, 0, 800, 600);
  const auto Measure = [&](const watermark::TWatermarkLook& Look, const char16_t* Text) {
    watermark::TMarkFrame Frame;
    std::vector<uint32_t> Pixel(1);
    GpBitmap* Bitmap = nullptr;
    EXPECT_EQ(GdipCreateBitmapFromScan0(1, 1, 4, PixelFormat32bppPARGB, reinterpret_cast<uint8_t*>(Pixel.data()),
                                        &Bitmap),
              Ok);
    GpGraphics* Graphics = nullptr;
    EXPECT_EQ(GdipGetImageGraphicsContext(Bitmap, &Graphics), Ok);
    EXPECT_EQ(watermark::MeasureMarkFrame(Graphics, Layout, Look, Text, Frame), Ok);
    GdipDeleteGraphics(Graphics);
    GdipDisposeImage(Bitmap);
    return Frame;
  };
  const struct {
    uint8_t Align, VAlign;
    float LogoWidth, LogoHeight, Gap;
    const char16_t* Text;
  } Cases[] = {
      {taLeft, vaTop, 90, 40, 10, u"Lumeno"},     {taCenter, vaCenter, 400, 30, 0, u"Lumeno"},
      {taRight, vaBottom, 50, 120, 25, u"Lumeno"}, {taCenter, vaCenter, 70, 50, 10, u"Two\r\nlines"},
      {taLeft, vaTop, 90, 40, 10, u""},           {taRight, vaBottom, 33, 21, 10, u""},
  };
  for (const auto& Case : Cases) {
    for (const float Angle : {0.0f, 35.0f}) {
      SCOPED_TRACE(std::to_string(&Case - Cases) + " at " + std::to_string(Angle));
      watermark::TWatermarkLook Look;
      Look.FontFamily = u"Lato Black";
      Look.EmSize = 48;
      Look.TextAlign = Case.Align;
      Look.VAlign = Case.VAlign;
      Look.Angle = Angle;
      Look.Scale = 1.5f;
      Look.OutlineWidth = 3;
      const watermark::TMarkFrame TextAlone = Measure(Look, Case.Text);
      Look.Logo.Width = Case.LogoWidth, Look.Logo.Height = Case.LogoHeight, Look.Logo.Gap = Case.Gap;
      const watermark::TMarkFrame Both = Measure(Look, Case.Text);
      const watermark::TBlockPlacement Block = watermark::PlaceBlock(Layout, TextAlone.Bounds, Look);
      EXPECT_EQ(Block.Logo.Width, Case.LogoWidth);
      float Left = Block.Logo.X, Top = Block.Logo.Y;
      float Right = Block.Logo.X + Block.Logo.Width, Bottom = Block.Logo.Y + Block.Logo.Height;
      if (Case.Text[0]) {
        ASSERT_GT(TextAlone.Bounds.Width, 0);
        Left = std::min(Left, TextAlone.Bounds.X);
        Right = std::max(Right, TextAlone.Bounds.X + TextAlone.Bounds.Width);
        Bottom = std::max(Bottom, TextAlone.Bounds.Y + Block.TextDy + TextAlone.Bounds.Height);
        // The text's glyphs start Gap below the logo's bottom.
        EXPECT_NEAR(TextAlone.Bounds.Y + Block.TextDy, Block.Logo.Y + Case.LogoHeight + Case.Gap, 0.01);
      }
      EXPECT_NEAR(Both.Bounds.X, Left, 0.01);
      EXPECT_NEAR(Both.Bounds.Y, Top, 0.01);
      EXPECT_NEAR(Both.Bounds.X + Both.Bounds.Width, Right, 0.01);
      EXPECT_NEAR(Both.Bounds.Y + Both.Bounds.Height, Bottom, 0.01);
      // The map from the frame to the picture is the look's alone.
      EXPECT_EQ(std::vector<float>({Both.M11, Both.M12, Both.M21, Both.M22, Both.Dx, Both.Dy}),
                std::vector<float>({TextAlone.M11, TextAlone.M12, TextAlone.M21, TextAlone.M22, TextAlone.Dx,
                                    TextAlone.Dy}));
    }
  }
}

// JPEG to JPEG with --tile: the grid touches most blocks, so the photo is decoded and encoded whole,
// turned upright, at its own quantisation tables (as --reencode does), and shows the grid in every
// orientation.
TEST_F(Drawing, ATiledJpegIsEncodedWholeAtItsOwnTables) {
  codec_support::TScratchDir Dir;
  ASSERT_TRUE(codec_support::RunTool("convert -size 331x219 gradient:navy-orange -swirl 60 -sampling-factor 2x2 "
                                     "-quality 85 " + Dir.Path("plain.jpg")));
  for (const uint16_t Orientation : {1, 6}) {
    SCOPED_TRACE(Orientation);
    const std::string Source = Dir.Path(std::to_string(Orientation) + "-oriented.jpg");
    ASSERT_TRUE(codec_support::RunTool("cp " + Dir.Path("plain.jpg") + " " + Source +
                                       " && exiftool -q -overwrite_original -Orientation#=" +
                                       std::to_string(Orientation) + " " + Source));
    TStampOptions Options = MagentaTiles("MW", 14);
    Options.Angle = 30;
    Options.TileGapX = Options.TileGapY = 8;
    const TBothWays Stamped = StampBothWays(Dir, Source, Options);
    const codec_support::TBytes& Default = Stamped.Default;
    ASSERT_FALSE(Default.empty());
    EXPECT_EQ(Default, Stamped.Reencoded);
    imagefile::THeaderInfo Header;
    ASSERT_EQ(imagefile::InspectImage(Default.data(), Default.size(), UINT64_MAX, Header), imagefile::TProblem::None);
    EXPECT_EQ(Header.Orientation, 1);
    const jpeg_coefficients::TCoefficients Before = jpeg_coefficients::ReadCoefficients(codec_support::ReadFileBytes(Source));
    const jpeg_coefficients::TCoefficients After = jpeg_coefficients::ReadCoefficients(Default);
    ASSERT_TRUE(After.Ok);
    ASSERT_EQ(After.Comps.size(), Before.Comps.size());
    for (size_t C = 0; C < After.Comps.size(); ++C) {
      // Turned on its side, each table is transposed as the blocks' frequencies are.
      std::vector<uint16_t> Expected = Before.Comps[C].Quant;
      if (imagefile::SwapsSides(Orientation))
        for (int Row = 0; Row < 8; ++Row)
          for (int Column = 0; Column < 8; ++Column) Expected[Row * 8 + Column] = Before.Comps[C].Quant[Column * 8 + Row];
      EXPECT_EQ(After.Comps[C].Quant, Expected) << "component " << C;
    }
    const imagefile::TPixelBuffer Picture = Shown(Default);
    const std::vector<bool> Mask = MagentaMask(Picture);
    for (uint32_t Cell = 0; Cell < 9; ++Cell) {
      size_t Marked = 0;
      for (uint32_t Y = Cell / 3 * Picture.Height / 3; Y < (Cell / 3 + 1) * Picture.Height / 3; ++Y)
        for (uint32_t X = Cell % 3 * Picture.Width / 3; X < (Cell % 3 + 1) * Picture.Width / 3; ++X)
          Marked += Mask[size_t(Y) * Picture.Width + X];
      EXPECT_GT(Marked, size_t(Picture.Width) * Picture.Height / 9 / 20) << "cell " << Cell;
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
    const imagefile::TPixelRect Whole =
        imagefile::MapRect(Orientation, StoredWidth, StoredHeight, 0, 0, UprightWidth, UprightHeight);
    EXPECT_EQ(std::vector<uint32_t>({Whole.X, Whole.Y, Whole.Width, Whole.Height}),
              std::vector<uint32_t>({0, 0, StoredWidth, StoredHeight})) << Orientation;
    const imagefile::TPixelRect Corner = imagefile::MapRect(Orientation, StoredWidth, StoredHeight, 0, 0, 1, 1);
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

// A picture a pixel wide and 16,777,220 long, past the 2^24 up to which a float holds whole numbers,
// and the same lying down, stored with each orientation that swaps the sides: turned upright, every
// pixel is the stored pixel the orientation names, the first and the last among them; and the
// upright picture's first and last pixels map to those stored pixels.
TEST(Orientation, TurnsAndMapsSidesPastWhatAFloatHolds) {
  constexpr uint32_t Long = 16'777'220;
  // Where the upright pixel (U, V) is stored, for an image stored W x H, as EXIF defines them.
  const auto StoredAt = [](uint16_t Orientation, uint32_t W, uint32_t H, uint32_t U, uint32_t V) {
    switch (Orientation) {
      case 5: return std::pair{V, U};                  // transposed
      case 6: return std::pair{V, H - 1 - U};          // the stored top row is the upright right column
      case 7: return std::pair{W - 1 - V, H - 1 - U};  // transversed
      default: return std::pair{W - 1 - V, U};         // 8: the stored top row is the upright left column
    }
  };
  // Each stored pixel's four bytes are its index plus one: no two alike, none 0.
  const auto Index = [](const uint8_t* P) { return uint32_t(P[0]) | P[1] << 8 | P[2] << 16 | uint32_t(P[3]) << 24; };
  for (const auto& [StoredWidth, StoredHeight] : {std::pair{1u, Long}, std::pair{Long, 1u}})
    for (uint16_t Orientation = 5; Orientation <= 8; ++Orientation) {
      const std::string Case = std::to_string(StoredWidth) + "x" + std::to_string(StoredHeight) + " orientation " +
                               std::to_string(Orientation);
      imagefile::TPixelBuffer Pixels, Spare;
      Pixels.Reset(StoredWidth, StoredHeight, imagefile::TPixelLayout::Bgra);
      for (uint32_t Y = 0; Y < StoredHeight; ++Y)
        for (uint32_t X = 0; X < StoredWidth; ++X) {
          const uint32_t Value = Y * StoredWidth + X + 1;
          std::memcpy(Pixels.Row(Y) + size_t(X) * 4, &Value, 4);
        }
      imagefile::TurnUpright(Pixels, Orientation, Spare);
      ASSERT_EQ(Pixels.Width, StoredHeight) << Case;
      ASSERT_EQ(Pixels.Height, StoredWidth) << Case;
      const auto Expected = [&](uint32_t U, uint32_t V) {
        const auto [X, Y] = StoredAt(Orientation, StoredWidth, StoredHeight, U, V);
        return Y * StoredWidth + X + 1;
      };
      const uint32_t LastU = Pixels.Width - 1, LastV = Pixels.Height - 1;
      EXPECT_EQ(Index(Pixels.Row(0)), Expected(0, 0)) << Case << ": the first pixel";
      EXPECT_EQ(Index(Pixels.Row(LastV) + size_t(LastU) * 4), Expected(LastU, LastV)) << Case << ": the last pixel";
      size_t Wrong = 0;
      for (uint32_t V = 0; V <= LastV; ++V)
        for (uint32_t U = 0; U <= LastU; ++U) Wrong += Index(Pixels.Row(V) + size_t(U) * 4) != Expected(U, V);
      EXPECT_EQ(Wrong, 0u) << Case;

      for (const auto& [U, V] : {std::pair{0u, 0u}, std::pair{LastU, LastV}}) {
        const imagefile::TPixelRect Stored = imagefile::MapRect(Orientation, StoredWidth, StoredHeight, U, V, 1, 1);
        const auto [X, Y] = StoredAt(Orientation, StoredWidth, StoredHeight, U, V);
        EXPECT_EQ(std::vector<uint32_t>({Stored.X, Stored.Y, Stored.Width, Stored.Height}),
                  std::vector<uint32_t>({X, Y, 1, 1}))
            << Case << ": upright " << U << "," << V;
      }
      const imagefile::TPixelRect Whole =
          imagefile::MapRect(Orientation, StoredWidth, StoredHeight, 0, 0, Pixels.Width, Pixels.Height);
      EXPECT_EQ(std::vector<uint32_t>({Whole.X, Whole.Y, Whole.Width, Whole.Height}),
                std::vector<uint32_t>({0, 0, StoredWidth, StoredHeight}))
          << Case;
    }
}

}  // namespace
