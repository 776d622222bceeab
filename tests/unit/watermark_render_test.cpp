// The watermark drawn through the real GDI+ into a bitmap: GDI+ is running before main and
// the text changes some pixels and leaves others alone.
#include <gtest/gtest.h>

#include "classlib/Bitmap.h"
#include "tests/unit/test_support.h"
#include "watermark/umWatermark.h"

using testing_support::TDeliveryScope;
using testing_support::TEventSink;
using testing_support::TValueSource;

namespace {

const COLORREF kBackground = RGB(10, 20, 30);
// The pixel value TBitmap::Fill writes for kBackground, without the unused top byte.
const uint32_t kBackgroundPixel = (10u << 16) | (20u << 8) | 30u;

struct TPixelCounts {
  int Unchanged = 0;
  int Changed = 0;
  int Fill = 0;  // exactly the opaque fill colour
};

TPixelCounts DrawAndCount(int32_t AlphaFont, int32_t AlphaEdging) {
  TBitmap Canvas;
  EXPECT_TRUE(Canvas.SetSize(320, 160));
  Canvas.Fill(kBackground);

  TValueSource Source;
  Source.Value = TData::FromObject(&Canvas);
  TEventSink Drawn;
  TUMWatermark W;
  W.Font.Name = "Arial Black";  // mapped to Lato Black under Wine
  W.Font.Style = fsBold;
  W.Text = "Wm";
  W.TextAlign = taCenter;
  W.VAlign = vaCenter;
  W.FontSize = 80;
  W.Scale = 1.0;
  W.FontColor = 0xFFFFFF;
  W.EdgingColor = 0x0000FF;
  W.AlphaFont = AlphaFont;
  W.AlphaEdging = AlphaEdging;
  W.EdgingSize = 2.0;
  W.Bitmap = Source.Link();
  W.onDraw = Drawn.Link();
  W.UpdatePathStyle();

  TData Ignored;
  W.doDraw(Ignored, 1);
  GdiFlush();
  EXPECT_EQ(Drawn.Calls, 1);

  TPixelCounts Counts;
  const uint32_t* Pixels = Canvas.Pixels();
  for (int I = 0; I < Canvas.Width() * Canvas.Height(); ++I) {
    const uint32_t Pixel = Pixels[I] & 0xFFFFFF;
    if (Pixel == kBackgroundPixel) ++Counts.Unchanged;
    else ++Counts.Changed;
    if (Pixel == 0xFFFFFF) ++Counts.Fill;
  }
  return Counts;
}

TEST(WatermarkRender, DrawsTheTextWithItsOutlineAndFillAlphas) {
  const struct {
    const char* Name;
    int32_t AlphaFont, AlphaEdging;
    bool Changed, Filled;
  } Cases[] = {
      {"opaque", 255, 255, true, true},
      {"fill alpha 256 is transparent", 256, 255, true, false},
      {"both alphas 256", 256, 256, false, false},
  };
  TDeliveryScope Delivery(true);
  for (const auto& Case : Cases) {
    const TPixelCounts Counts = DrawAndCount(Case.AlphaFont, Case.AlphaEdging);
    EXPECT_EQ(Counts.Changed > 0, Case.Changed)
        << Case.Name << " (nothing drawn at all? \"Arial Black\" or its replacement must be installed)";
    EXPECT_EQ(Counts.Fill > 0, Case.Filled) << Case.Name;
    EXPECT_GT(Counts.Unchanged, 0) << Case.Name;
  }
}

}  // namespace
