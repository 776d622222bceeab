// --resize: its specs and their messages, the output size it gives, the scale a JPEG is decoded at,
// and the resampler on pictures made here (a line chart, a checkerboard, transparent pixels).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "imagefile/Resize.h"
#include "imagefile/codec/Codec.h"
#include "imagefile/codec/JpegSupport.h"
#include "lumstamp/Options.h"
#include "lumstamp/Stamp.h"
#include "tests/stamp/codec_support.h"

using namespace lumstamp;
using imagefile::TPixelBuffer;
using imagefile::TPixelLayout;

namespace {

TStampOptions Parse(std::vector<std::string> Extra, std::string& Error, TParseResult& Result) {
  std::vector<std::string> Args{"--text", "Hi", "in.jpg", "-o", "out.jpg"};
  Args.insert(Args.end(), Extra.begin(), Extra.end());
  TStampOptions Options;
  Result = ParseCommandLine(Args, Options, Error);
  return Options;
}

TEST(Resize, TakesTheLongerSideABoxOrAPercentageAndNamesWhatItAllows) {
  using enum TResize::TKind;
  const struct {
    const char* Spec;
    TResize::TKind Kind;  // None: a usage error
    uint32_t Width = 0, Height = 0;
    double Percent = 0;
  } Cases[] = {
      {"2048", Longer, 2048, 0, 0},      {"1", Longer, 1, 0, 0},         {"1000000", Longer, 1000000, 0, 0},
      {"+640", Longer, 640, 0, 0},       {"1920x1080", Box, 1920, 1080, 0}, {"800X600", Box, 800, 600, 0},
      {"1x1000000", Box, 1, 1000000, 0},    {"50%", Percent, 0, 0, 50},     {"12.5%", Percent, 0, 0, 12.5},
      {"1000%", Percent, 0, 0, 1000},    {"0", None, 0, 0, 0},
      {"-5", None, 0, 0, 0},        {"1000001", None, 0, 0, 0},   {"2048.5", None, 0, 0, 0},
      {"1e3", None, 0, 0, 0},       {"x600", None, 0, 0, 0},      {"800x", None, 0, 0, 0},
      {"800x0", None, 0, 0, 0},     {"800x600x2", None, 0, 0, 0}, {"0%", None, 0, 0, 0},
      {"1000.1%", None, 0, 0, 0},   {"%", None, 0, 0, 0},         {"nan%", None, 0, 0, 0},
      {"50 %", None, 0, 0, 0},      {"", None, 0, 0, 0},          {"big", None, 0, 0, 0},
  };
  for (const auto& Case : Cases) {
    std::string Error;
    TParseResult Result;
    const TStampOptions O = Parse({"--resize", Case.Spec}, Error, Result);
    if (Case.Kind == None) {
      EXPECT_EQ(Result, TParseResult::UsageError) << Case.Spec;
      EXPECT_EQ(Error.rfind("--resize takes N (the longer side in pixels), WxH (a box to fit inside), each side "
                            "from 1 to 1000000, or a percentage above 0% and up to 1000%",
                            0),
                0u)
          << Error;
      EXPECT_NE(Error.find(std::string(", not \"") + Case.Spec + "\""), std::string::npos) << Error;
      continue;
    }
    ASSERT_EQ(Result, TParseResult::Run) << Case.Spec << ": " << Error;
    EXPECT_EQ(O.Resize.Kind, Case.Kind) << Case.Spec;
    EXPECT_EQ(O.Resize.Width, Case.Width) << Case.Spec;
    EXPECT_EQ(O.Resize.Height, Case.Height) << Case.Spec;
    EXPECT_EQ(O.Resize.Percent, Case.Percent) << Case.Spec;
    EXPECT_FALSE(O.Enlarge);
  }
  const std::string Help = UsageText();
  EXPECT_NE(Help.find("--resize N | WxH | N%"), std::string::npos) << Help;
  EXPECT_NE(Help.find("--enlarge"), std::string::npos) << Help;
}

TEST(Resize, GivesTheOutputSizeUprightAndNeverEnlargesUnlessTold) {
  const struct {
    std::vector<std::string> Options;
    uint32_t Width, Height;   // the upright input
    uint32_t OutW, OutH;
  } Cases[] = {
      {{}, 4000, 3000, 4000, 3000},
      {{"--resize", "2048"}, 4000, 3000, 2048, 1536},
      {{"--resize", "2048"}, 3000, 4000, 1536, 2048},
      {{"--resize", "2048"}, 3001, 3001, 2048, 2048},
      {{"--resize", "4000"}, 4000, 3000, 4000, 3000},   // already that size
      {{"--resize", "2048"}, 1000, 800, 1000, 800},     // never larger...
      {{"--resize", "2048", "--enlarge"}, 1000, 800, 2048, 1638},  // ...unless told: 1638.4
      {{"--resize", "1920x1080"}, 4000, 3000, 1440, 1080},
      {{"--resize", "1920x1080"}, 3000, 1000, 1920, 640},
      {{"--resize", "1080x1920"}, 4000, 3000, 1080, 810},
      {{"--resize", "5000x2000"}, 4000, 3000, 2667, 2000},  // the height binds: 2666.67
      {{"--resize", "5000x4000"}, 4000, 3000, 4000, 3000},
      {{"--resize", "5000x6000", "--enlarge"}, 4000, 3000, 5000, 3750},
      {{"--resize", "50%"}, 4001, 3001, 2001, 1501},    // 2000.5 and 1500.5 round up
      {{"--resize", "33.3%"}, 640, 480, 213, 160},      // 213.12 and 159.84
      {{"--resize", "150%"}, 100, 50, 100, 50},
      {{"--resize", "150%", "--enlarge"}, 100, 50, 150, 75},
      {{"--resize", "100"}, 4000, 10, 100, 1},          // a side never below one pixel
      {{"--resize", "100x100"}, 1, 5000, 1, 100},
      {{"--resize", "1"}, 4000, 3000, 1, 1},
      {{"--resize", "0.01%"}, 4000, 3000, 1, 1},
      {{"--enlarge"}, 40, 30, 40, 30},                  // nothing to enlarge to
  };
  for (const auto& Case : Cases) {
    std::string Error;
    TParseResult Result;
    const TStampOptions O = Parse(Case.Options, Error, Result);
    ASSERT_EQ(Result, TParseResult::Run) << Error;
    const TImageSize Size = OutputSize(O, Case.Width, Case.Height);
    EXPECT_EQ(Size.Width, Case.OutW) << ::testing::PrintToString(Case.Options) << " " << Case.Width << "x" << Case.Height;
    EXPECT_EQ(Size.Height, Case.OutH) << ::testing::PrintToString(Case.Options) << " " << Case.Width << "x" << Case.Height;
  }
}

// A picture with detail everywhere, so that a JPEG of it decodes at any scale.
TPixelBuffer Gradient(uint32_t Width, uint32_t Height) {
  TPixelBuffer Pixels;
  Pixels.Reset(Width, Height, TPixelLayout::Bgr);
  for (uint32_t Y = 0; Y < Height; ++Y)
    for (uint32_t X = 0; X < Width; ++X) {
      uint8_t* P = Pixels.Row(Y) + X * 3;
      P[0] = uint8_t(X * 255 / Width);
      P[1] = uint8_t(Y * 255 / Height);
      P[2] = uint8_t((X + Y) & 0xFF);
    }
  return Pixels;
}

// The scale a JPEG is decoded at: the smallest of libjpeg's halvings (1/2, 1/4, 1/8) not below the size
// asked for (the stored sides: a photo stored on its side asks with its sides swapped), and what libjpeg
// then decodes.
TEST(Resize, DecodesAJpegAtTheSmallestHalvingNotBelowTheSizeAsked) {
  const struct {
    uint32_t Width, Height, MinWidth, MinHeight;
    unsigned Eighths;
    uint32_t DecodedW, DecodedH;
  } Cases[] = {
      {4000, 3000, 2048, 1536, 8, 4000, 3000},  // 5/8 would do, but rings
      {3000, 4000, 1536, 2048, 8, 3000, 4000},  // stored on its side, asked upright's sides swapped
      {4000, 3000, 2000, 1500, 4, 2000, 1500},
      {3000, 4000, 1500, 2000, 4, 1500, 2000},
      {4000, 3000, 1001, 1, 4, 2000, 1500},
      {4000, 3000, 500, 375, 1, 500, 375},
      {4000, 3000, 501, 375, 2, 1000, 750},
      {4000, 3000, 500, 376, 2, 1000, 750},
      {4000, 3000, 4000, 3000, 8, 4000, 3000},
      {4000, 3000, 0, 0, 8, 4000, 3000},        // nothing asked: the full size
      {400, 300, 200, 150, 4, 200, 150},
      {400, 300, 201, 150, 8, 400, 300},
      {640, 480, 241, 1, 4, 320, 240},
      {601, 401, 75, 51, 1, 76, 51},            // 75.125 and 50.125 rounded up
      {601, 401, 77, 51, 2, 151, 101},
      {17, 9, 3, 2, 1, 3, 2},
      {1, 1, 1, 1, 1, 1, 1},
      {1001, 1, 126, 1, 1, 126, 1},
      {1001, 1, 127, 1, 2, 251, 1},
      {1001, 1, 252, 1, 4, 501, 1},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(imagefile::JpegScaleEighths(Case.Width, Case.Height, Case.MinWidth, Case.MinHeight), Case.Eighths)
        << Case.Width << "x" << Case.Height << " to " << Case.MinWidth << "x" << Case.MinHeight;
  // Decoded by libjpeg through the codec layer, for the sizes small enough to make here quickly.
  for (const auto& Case : Cases) {
    if (uint64_t(Case.Width) * Case.Height > 1'000'000) continue;
    std::vector<uint8_t> Jpeg;
    imagefile::TEncodeSettings Settings;
    ASSERT_TRUE(imagefile::EncodeImage(Gradient(Case.Width, Case.Height), Settings, Jpeg).Ok());
    imagefile::TSourceInfo Info;
    TPixelBuffer Decoded;
    ASSERT_TRUE(imagefile::DecodeImage(Jpeg.data(), Jpeg.size(), 1'000'000, Info, Decoded,
                                       {Case.MinWidth, Case.MinHeight})
                    .Ok());
    EXPECT_EQ(Decoded.Width, Case.DecodedW) << Case.Width << "x" << Case.Height;
    EXPECT_EQ(Decoded.Height, Case.DecodedH) << Case.Width << "x" << Case.Height;
    EXPECT_EQ(Info.Width, Case.Width);  // the file's own size
    EXPECT_EQ(Info.Height, Case.Height);
  }
}

TPixelBuffer Filled(uint32_t Width, uint32_t Height, TPixelLayout Layout, std::vector<uint8_t> Colour) {
  TPixelBuffer Pixels;
  Pixels.Reset(Width, Height, Layout);
  for (uint32_t Y = 0; Y < Height; ++Y)
    for (uint32_t X = 0; X < Width; ++X) std::copy(Colour.begin(), Colour.end(), Pixels.Row(Y) + X * Pixels.Channels());
  return Pixels;
}

TPixelBuffer Resized(const TPixelBuffer& From, uint32_t Width, uint32_t Height) {
  TPixelBuffer To;
  EXPECT_EQ(imagefile::ResizePixels(From, Width, Height, To), imagefile::TResizeResult::Done);
  EXPECT_EQ(To.Width, Width);
  EXPECT_EQ(To.Height, Height);
  EXPECT_EQ(To.Layout, From.Layout);
  return To;
}

// stb_image_resize counts its sizes, row offsets and working memory in int: what would pass INT_MAX
// is refused whole, never handed to it. The sizes run is small enough to resize here each time;
// the others are only asked about (a 180 megapixel row takes 540 MB before it is refused).
TEST(Resize, RefusesWhatTheResamplerCannotCountInsteadOfRunningOffItsBuffers) {
  using enum TPixelLayout;
  const struct {
    uint32_t FromW, FromH, ToW, ToH;
    TPixelLayout Layout;
    bool Fits, Run;
  } Cases[] = {
      {20000, 15000, 2048, 1536, Bgr, true, false},         // a 300 MP photo for the web
      {180'000'000, 1, 2048, 1, Bgr, false, false},         // one long row: its filters alone pass 4 GB
      {1, 180'000'000, 1, 2048, Bgr, false, false},         // and one long column
      {59'000'000, 1, 2048, 1, Bgr, true, false},           // about 36 bytes a pixel of a row...
      {60'000'000, 1, 2048, 1, Bgr, false, false},
      {53'000'000, 1, 2048, 1, Bgra, true, false},          // ...40 with alpha
      {54'000'000, 1, 2048, 1, Bgra, false, false},
      {2000, 2000, 23170, 23170, Bgra, true, false},        // 2,147,395,600 bytes of output
      {2000, 2000, 23171, 23171, Bgra, false, false},       // 2,147,580,964: its last rows' offsets pass int
      {1, 20000, 200000, 1, Bgr, false, true},              // a row for each of 80,000 input rows read
      {1, 30000, 100000, 1, Bgra, false, true},
      {1, 200, 2000, 1, Bgr, true, true},
      {200, 1, 1, 2000, Bgra, true, true},
      {0, 10, 5, 5, Bgr, false, true},
      {10, 10, 0, 5, Bgr, false, true},
  };
  for (const auto& Case : Cases) {
    const std::string Name = std::to_string(Case.FromW) + "x" + std::to_string(Case.FromH) + " to " +
                             std::to_string(Case.ToW) + "x" + std::to_string(Case.ToH) +
                             (Case.Layout == Bgra ? " with alpha" : "");
    EXPECT_EQ(imagefile::ResizeFits(Case.FromW, Case.FromH, Case.ToW, Case.ToH, Case.Layout), Case.Fits) << Name;
    if (!Case.Run) continue;
    const TPixelBuffer From = Filled(Case.FromW, Case.FromH, Case.Layout,
                                     Case.Layout == Bgra ? std::vector<uint8_t>{10, 120, 240, 255}
                                                         : std::vector<uint8_t>{10, 120, 240});
    TPixelBuffer To;
    To.Reset(3, 2, Case.Layout);
    const imagefile::TResizeResult Result = imagefile::ResizePixels(From, Case.ToW, Case.ToH, To);
    if (Case.Fits) {
      EXPECT_EQ(Result, imagefile::TResizeResult::Done) << Name;
      EXPECT_NEAR(codec_support::PixelAt(To, Case.ToW - 1, Case.ToH - 1)[1], 120, 1) << Name;
      continue;
    }
    EXPECT_EQ(Result, imagefile::TResizeResult::TooLarge) << Name;
    EXPECT_EQ(To.Width, 3u) << Name << ": the output is left as it was";
    EXPECT_EQ(To.Height, 2u) << Name;
  }
  EXPECT_EQ(std::string(imagefile::ResizeProblemText(imagefile::TResizeResult::TooLarge)).rfind("too large to resize", 0),
            0u);
}

// Thin black lines on white, downscaled by factors between 1.2 and 8: white more than one output
// pixel from a line's centre stays within 2 levels of white, where a filter with a second lobe
// (Lanczos 3 on gamma-encoded samples, as ImageMagick resizes, comes down to 242) leaves a grey halo
// around each line; and the lines are still there.
TEST(Resize, LeavesNoHaloAroundThinLinesOnWhite) {
  constexpr uint32_t Side = 800, Every = 40, First = 20;
  TPixelBuffer Chart = Filled(Side, Side, TPixelLayout::Bgr, {255, 255, 255});
  for (uint32_t Line = First; Line < Side; Line += Every)
    for (uint32_t I = 0; I < Side; ++I) {
      std::fill_n(Chart.Row(Line) + I * 3, 3, uint8_t(0));
      std::fill_n(Chart.Row(I) + Line * 3, 3, uint8_t(0));
    }
  constexpr int Tolerance = 2;
  for (const uint32_t To : {650u, 333u, 200u, 97u}) {
    const TPixelBuffer Small = Resized(Chart, To, To);
    const double Scale = double(To) / Side;
    // How far a pixel's centre lies from the nearest line's centre, in output pixels.
    const auto Distance = [&](uint32_t At) {
      double Nearest = 1e9;
      for (uint32_t Line = First; Line < Side; Line += Every) Nearest = std::min(Nearest, std::fabs(At + 0.5 - (Line + 0.5) * Scale));
      return Nearest;
    };
    int Whitest = 255, Darkest = 255;
    for (uint32_t Y = 0; Y < To; ++Y)
      for (uint32_t X = 0; X < To; ++X) {
        const uint8_t* P = Small.Row(Y) + X * 3;
        const int Value = *std::min_element(P, P + 3);
        if (Distance(X) > 1 && Distance(Y) > 1) Whitest = std::min(Whitest, Value);
        Darkest = std::min(Darkest, Value);
      }
    EXPECT_GE(Whitest, 255 - Tolerance) << "downscaled to " << To;
    EXPECT_LT(Darkest, 235) << "the lines are gone at " << To;
  }
}

// Resampled in linear light: a black and white checkerboard halved is the grey that gives half the
// light (sRGB 188), not the average of the samples (128), which looks darker than the original.
TEST(Resize, AveragesLightNotSamples) {
  TPixelBuffer Board;
  Board.Reset(64, 64, TPixelLayout::Bgr);
  for (uint32_t Y = 0; Y < 64; ++Y)
    for (uint32_t X = 0; X < 64; ++X) std::fill_n(Board.Row(Y) + X * 3, 3, uint8_t((X + Y) % 2 ? 255 : 0));
  const TPixelBuffer Half = Resized(Board, 32, 32);
  for (uint32_t Y = 2; Y < 30; ++Y)
    for (uint32_t X = 2; X < 30; ++X)
      for (const int Value : codec_support::PixelAt(Half, X, Y)) {
        ASSERT_GE(Value, 186) << X << "," << Y;
        ASSERT_LE(Value, 189) << X << "," << Y;
      }
}

// Alpha is resampled premultiplied: a transparent pixel's colour (here green, as a PNG may store it)
// lends nothing to its opaque neighbours; and a flat colour stays that colour at any size.
TEST(Resize, KeepsFlatColoursAndLendsNoColourFromTransparentPixels) {
  TPixelBuffer Half = Filled(60, 40, TPixelLayout::Bgra, {0, 0, 255, 255});  // opaque red
  for (uint32_t Y = 0; Y < 40; ++Y)
    for (uint32_t X = 30; X < 60; ++X) std::copy_n(std::vector<uint8_t>{0, 255, 0, 0}.data(), 4, Half.Row(Y) + X * 4);
  for (const auto& [W, H] : {std::pair{23u, 15u}, std::pair{7u, 5u}, std::pair{150u, 100u}}) {
    const TPixelBuffer Out = Resized(Half, W, H);
    bool SawEdge = false;
    for (uint32_t Y = 0; Y < H; ++Y)
      for (uint32_t X = 0; X < W; ++X) {
        const std::vector<int> P = codec_support::PixelAt(Out, X, Y);
        if (P[3] == 0) continue;
        SawEdge = SawEdge || P[3] < 255;
        EXPECT_LE(P[1], 1) << "green from transparent pixels at " << X << "," << Y << " of " << W << "x" << H;
        EXPECT_GE(P[2], 254) << X << "," << Y << " of " << W << "x" << H;
      }
    EXPECT_TRUE(SawEdge) << W << "x" << H;
  }
  for (const auto& [W, H] : {std::pair{1u, 1u}, std::pair{13u, 1u}, std::pair{333u, 222u}}) {
    const TPixelBuffer Out = Resized(Filled(100, 70, TPixelLayout::Bgr, {10, 120, 240}), W, H);
    for (uint32_t Y = 0; Y < H; ++Y)
      for (uint32_t X = 0; X < W; ++X) {
        const std::vector<int> P = codec_support::PixelAt(Out, X, Y);
        EXPECT_NEAR(P[0], 10, 1);
        EXPECT_NEAR(P[1], 120, 1);
        EXPECT_NEAR(P[2], 240, 1);
      }
    // The padding after each row is defined: encoders that read whole rows write the same bytes.
    const size_t Used = size_t(W) * 3;
    for (uint32_t Y = 0; Y < H; ++Y)
      for (size_t I = Used; I < Out.Stride; ++I) EXPECT_EQ(Out.Row(Y)[I], 0);
  }
}

}  // namespace
