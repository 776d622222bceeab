// The drawing steps of stamping: the region under the mark holds every pixel the mark changes,
// orientations map and turn alike, and the renderer's own messages are kept off stderr.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "codec_support.h"
#include "imagefile/Orientation.h"
#include "lumstamp/Fonts.h"
#include "lumstamp/GdiplusSession.h"
#include "lumstamp/Options.h"
#include "lumstamp/Stamp.h"

using namespace lumstamp;
using namespace gdip;

namespace {

class Drawing : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    LoadFontAliases();
    Session = new TGdiplusSession;
  }
  static void TearDownTestSuite() {
    delete Session;
    Session = nullptr;
  }
  static TGdiplusSession* Session;
};
TGdiplusSession* Drawing::Session = nullptr;

// The bounds of the pixels the whole-image drawing changes on a plain grey image.
TPixelRegion ChangedByDrawing(const TStampOptions& Options, uint32_t Width, uint32_t Height) {
  std::vector<uint32_t> Pixels(size_t(Width) * Height, 0xFF808080);
  GpBitmap* Bitmap = nullptr;
  EXPECT_EQ(GdipCreateBitmapFromScan0(INT(Width), INT(Height), INT(Width * 4), PixelFormat32bppPARGB,
                                      reinterpret_cast<uint8_t*>(Pixels.data()), &Bitmap),
            Ok);
  GpGraphics* Graphics = nullptr;
  EXPECT_EQ(GdipGetImageGraphicsContext(Bitmap, &Graphics), Ok);
  EXPECT_EQ(DrawStamp(Graphics, Width, Height, Options), Ok);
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

TEST_F(Drawing, TheRegionUnderTheMarkHoldsEveryPixelItChanges) {
  const struct {
    const char* Name;
    void (*Set)(TStampOptions&);
  } Cases[] = {
      {"defaults", [](TStampOptions&) {}},
      {"turned, wide outline", [](TStampOptions& O) { O.Angle = 33, O.EdgeSize = 20; }},
      // Mitred corners reach furthest on sharp glyph corners under a thick pen.
      {"sharp corners, thick pen", [](TStampOptions& O) { O.Text = "VWMAZ", O.EdgeSize = 14, O.Style = 0; }},
      {"scaled up, moved, origin pivot", [](TStampOptions& O) {
         O.Scale = 1.5, O.X = 40, O.Y = 30, O.Pivot = watermark::TPivot::Origin, O.Angle = 20;
         O.Align = taLeft, O.VAlign = vaTop;
       }},
      {"two lines, top right", [](TStampOptions& O) {
         O.Text = "two\r\nlines", O.Align = taRight, O.VAlign = vaTop;
       }},
      {"past the image's edge", [](TStampOptions& O) { O.X = 260, O.Y = 150; }},
  };
  for (const auto& Case : Cases) {
    TStampOptions Options;
    Options.Text = "Lumeno";
    Options.Alpha = 255;
    Options.EdgeAlpha = 255;
    Case.Set(Options);
    const uint32_t Width = 600, Height = 400;
    const TPixelRegion Changed = ChangedByDrawing(Options, Width, Height);
    ASSERT_FALSE(Changed.Empty()) << Case.Name;
    TPixelRegion Region;
    ASSERT_EQ(MarkRegion(Options, Width, Height, Region), Ok) << Case.Name;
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

TEST_F(Drawing, NothingDrawnIsAnEmptyRegion) {
  TStampOptions Options;
  Options.Text = "Lumeno";
  Options.Scale = 0;
  TPixelRegion Region{1, 2, 3, 4};
  EXPECT_EQ(MarkRegion(Options, 600, 400, Region), Ok);
  EXPECT_TRUE(Region.Empty());
  Options.Scale = 1;
  Options.X = 5000;  // far off the picture
  EXPECT_EQ(MarkRegion(Options, 600, 400, Region), Ok);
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

// A picture whose every pixel differs, stored with each orientation from its upright form; turned
// upright, it is the upright picture again, and a point maps where its pixel went.
TEST(Orientation, TurningAndMappingAgreeForEveryOrientation) {
  const uint32_t UprightWidth = 7, UprightHeight = 4;
  for (uint16_t Orientation = 1; Orientation <= 8; ++Orientation) {
    const bool Swaps = imagefile::SwapsSides(Orientation);
    const uint32_t StoredWidth = Swaps ? UprightHeight : UprightWidth;
    const uint32_t StoredHeight = Swaps ? UprightWidth : UprightHeight;
    const imagefile::TAffine Map = imagefile::UprightToStored(Orientation, StoredWidth, StoredHeight);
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
