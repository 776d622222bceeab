// The TIFF codec: every pixel kind libtiff writes read back right, the first page only, the orientation
// reported and not applied, limits and faults refused before the buffer is grown, nothing on stderr.
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "imagefile/TiffView.h"
#include "imagefile/codec/Formats.h"
#include "tests/stamp/codec_support.h"

namespace {

using namespace imagefile;
using namespace codec_support;

using TSampleFn = std::function<int(uint32_t X, uint32_t Y, int Sample)>;

struct TTiffSpec {
  uint32_t Width = 20, Height = 18;
  uint16_t Photometric = PHOTOMETRIC_RGB;
  uint16_t Bits = 8, Samples = 3;
  uint16_t Extra = 0;  // EXTRASAMPLE_ASSOCALPHA or EXTRASAMPLE_UNASSALPHA, with one more sample
  bool Tiled = false;  // 16 x 16 tiles; else strips of 2 rows
  uint16_t Orientation = 0;
  uint16_t Compression = COMPRESSION_ADOBE_DEFLATE;
};

// One row of samples (X from X0, Count pixels) packed as Spec stores them; past the image: zero.
TBytes PackRow(const TTiffSpec& Spec, uint32_t X0, uint32_t Count, uint32_t Y, const TSampleFn& Sample) {
  // The byte count rounds packed bits up. For example, 20 one-bit pixels take (20 + 7) / 8 = 3
  // bytes, and 20 RGB 8-bit pixels take 60.
  TBytes Row((size_t(Count) * Spec.Samples * Spec.Bits + 7) / 8, 0);
  for (uint32_t I = 0; I < Count; ++I)
    for (int S = 0; S < Spec.Samples; ++S) {
      const uint32_t X = X0 + I;
      // Pixels beyond the image's edge, such as those in the right or bottom parts of edge tiles,
      // are written as 0.
      const int V = X < Spec.Width && Y < Spec.Height ? Sample(X, Y, S) : 0;
      const size_t N = size_t(I) * Spec.Samples + size_t(S);
      if (Spec.Bits == 8) Row[N] = uint8_t(V);
      if (Spec.Bits == 16) {
        // Scales 8 bits to 16 by V * 257 (255 becomes 65535), in the machine's byte order, which
        // is what libtiff's write calls take.
        const uint16_t Wide = uint16_t(V * 257);
        std::memcpy(Row.data() + N * 2, &Wide, 2);
      }
      // One-bit samples are packed most significant bit first, with N counting samples across the
      // row.
      if (Spec.Bits == 1 && V) Row[N / 8] |= uint8_t(0x80 >> (N % 8));
    }
  return Row;
}

// Writes one page of Spec into an open TIFF; Palette gives 8-bit colours for palette images.
void WritePage(TIFF* Tif, const TTiffSpec& Spec, const TSampleFn& Sample) {
  TIFFSetField(Tif, TIFFTAG_IMAGEWIDTH, Spec.Width);
  TIFFSetField(Tif, TIFFTAG_IMAGELENGTH, Spec.Height);
  TIFFSetField(Tif, TIFFTAG_BITSPERSAMPLE, Spec.Bits);
  TIFFSetField(Tif, TIFFTAG_SAMPLESPERPIXEL, Spec.Samples);
  TIFFSetField(Tif, TIFFTAG_PHOTOMETRIC, Spec.Photometric);
  TIFFSetField(Tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(Tif, TIFFTAG_COMPRESSION, Spec.Compression);
  if (Spec.Extra) {
    // One extra sample is declared, either associated or unassociated alpha, as the last sample of
    // each pixel.
    const uint16_t Extra[] = {Spec.Extra};
    TIFFSetField(Tif, TIFFTAG_EXTRASAMPLES, 1, Extra);
  }
  if (Spec.Orientation) TIFFSetField(Tif, TIFFTAG_ORIENTATION, Spec.Orientation);
  if (Spec.Photometric == PHOTOMETRIC_PALETTE) {
    std::vector<uint16_t> R(256), G(256), B(256);
    for (int I = 0; I < 256; ++I) {
      R[I] = uint16_t(I * 257);
      G[I] = uint16_t((255 - I) * 257);
      B[I] = uint16_t((I * 3 & 255) * 257);
    }
    TIFFSetField(Tif, TIFFTAG_COLORMAP, R.data(), G.data(), B.data());
  }
  if (Spec.Tiled) {
    TIFFSetField(Tif, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(Tif, TIFFTAG_TILELENGTH, 16);
    // With 16 x 16 tiles, a 20 x 18 image takes 2 x 2 tiles. Each tile is assembled from 16 packed
    // rows of 16 pixels.
    for (uint32_t TY = 0; TY < Spec.Height; TY += 16)
      for (uint32_t TX = 0; TX < Spec.Width; TX += 16) {
        TBytes Tile;
        for (uint32_t Y = TY; Y < TY + 16; ++Y) {
          const TBytes Row = PackRow(Spec, TX, 16, Y, Sample);
          Tile.insert(Tile.end(), Row.begin(), Row.end());
        }
        ASSERT_GE(TIFFWriteTile(Tif, Tile.data(), TX, TY, 0, 0), 0);
      }
  } else {
    // Rows are written in order, one scanline at a time, and libtiff groups them into strips of 2.
    TIFFSetField(Tif, TIFFTAG_ROWSPERSTRIP, 2);
    for (uint32_t Y = 0; Y < Spec.Height; ++Y) {
      TBytes Row = PackRow(Spec, 0, Spec.Width, Y, Sample);
      ASSERT_GE(TIFFWriteScanline(Tif, Row.data(), Y, 0), 0);
    }
  }
}

TBytes MakeTiff(const TTiffSpec& Spec, const TSampleFn& Sample) {
  TScratchDir Dir;
  // libtiff writes here through a path in a scratch directory. The file is read back into memory
  // before the directory and its contents are removed at return.
  TIFF* Tif = TIFFOpen(Dir.Path("t.tif").c_str(), "w");
  WritePage(Tif, Spec, Sample);
  TIFFClose(Tif);
  return ReadFileBytes(Dir.Path("t.tif"));
}

// Gives each sample a different value per neighbour and channel; for example, Wave(1, 2, 0) = 37 +
// 22 = 59.
int Wave(uint32_t X, uint32_t Y, int S) { return int(X * 37 + Y * 11 + uint32_t(S) * 71) & 255; }

struct TKindCase {
  const char* Name;
  TTiffSpec Spec;
  TSampleFn Sample;
  // Expected returns one whole pixel, in the buffer's B, G, R(, A) order.
  std::function<std::vector<int>(uint32_t X, uint32_t Y)> Expected;  // B, G, R(, A)
  TColourModel Model;
  // Tolerance is the largest difference allowed per channel; it is 1 where premultiplying or the
  // CMYK formula rounds.
  int Tolerance = 0;
};

int Alternating(uint32_t X, uint32_t Y) { return (X + Y) % 2 ? 128 : 255; }

std::vector<TKindCase> KindCases() {
  // Sample 0 is red, 1 green, 2 blue and 3 alpha, so expected colour pixels list Wave 2, 1, 0,
  // then alpha.
  auto Grey = [](uint32_t X, uint32_t Y) { return std::vector<int>(3, Wave(X, Y, 0)); };
  auto Rgb = [](uint32_t X, uint32_t Y) { return std::vector<int>{Wave(X, Y, 2), Wave(X, Y, 1), Wave(X, Y, 0)}; };
  auto Rgba = [](uint32_t X, uint32_t Y) {
    return std::vector<int>{Wave(X, Y, 2), Wave(X, Y, 1), Wave(X, Y, 0), Wave(X, Y, 3)};
  };
  TTiffSpec Grey8{.Photometric = PHOTOMETRIC_MINISBLACK, .Samples = 1};
  TTiffSpec Grey16Tiled{.Photometric = PHOTOMETRIC_MINISBLACK, .Bits = 16, .Samples = 1, .Tiled = true};
  TTiffSpec Rgb8{}, Rgb16Tiled{.Bits = 16, .Tiled = true}, Rgb8Tiled{.Tiled = true};
  TTiffSpec Unassociated8{.Samples = 4, .Extra = EXTRASAMPLE_UNASSALPHA};
  TTiffSpec Unassociated16Tiled{.Bits = 16, .Samples = 4, .Extra = EXTRASAMPLE_UNASSALPHA, .Tiled = true};
  TTiffSpec Associated8{.Samples = 4, .Extra = EXTRASAMPLE_ASSOCALPHA};
  TTiffSpec Palette8{.Photometric = PHOTOMETRIC_PALETTE, .Samples = 1};
  TTiffSpec Bilevel{.Photometric = PHOTOMETRIC_MINISWHITE, .Bits = 1, .Samples = 1, .Compression = COMPRESSION_NONE};
  TTiffSpec GreyAlpha{.Photometric = PHOTOMETRIC_MINISBLACK, .Samples = 2, .Extra = EXTRASAMPLE_UNASSALPHA};
  TTiffSpec GreyAlpha16Tiled{
      .Photometric = PHOTOMETRIC_MINISBLACK, .Bits = 16, .Samples = 2, .Extra = EXTRASAMPLE_UNASSALPHA, .Tiled = true};
  TTiffSpec Cmyk8{.Photometric = PHOTOMETRIC_SEPARATED, .Samples = 4};
  TTiffSpec Cmyk8Tiled{.Photometric = PHOTOMETRIC_SEPARATED, .Samples = 4, .Tiled = true};
  // Without a profile, ink by the plain formula: each colour is (255 - its ink)(255 - black) / 255.
  auto CmykByFormula = [](uint32_t X, uint32_t Y) {
    // Sample 0 is cyan, 1 magenta, 2 yellow, 3 black. At (0, 0) the inks are 0, 71, 142 and 213,
    // so K = 42, B = 113 * 42 / 255 = 18, G = 184 * 42 / 255 = 30, R = 42.
    const int K = 255 - Wave(X, Y, 3);
    return std::vector<int>{(255 - Wave(X, Y, 2)) * K / 255, (255 - Wave(X, Y, 1)) * K / 255,
                            (255 - Wave(X, Y, 0)) * K / 255};
  };
  auto GreyAndAlpha = [](uint32_t X, uint32_t Y) {
    return std::vector<int>{Wave(X, Y, 0), Wave(X, Y, 0), Wave(X, Y, 0), Wave(X, Y, 1)};
  };
  return {
      {"grey 8", Grey8, Wave, Grey, TColourModel::Grey},
      {"grey 16 tiled", Grey16Tiled, Wave, Grey, TColourModel::Grey},
      {"RGB 8", Rgb8, Wave, Rgb, TColourModel::Rgb},
      {"RGB 8 tiled", Rgb8Tiled, Wave, Rgb, TColourModel::Rgb},
      {"RGB 16 tiled", Rgb16Tiled, Wave, Rgb, TColourModel::Rgb},
      {"RGBA 8 unassociated", Unassociated8, Wave, Rgba, TColourModel::Rgb},
      {"RGBA 16 unassociated tiled", Unassociated16Tiled, Wave, Rgba, TColourModel::Rgb},
      // Stored premultiplied by alpha 255 or 128; read back divided again, within rounding.
      {"RGBA 8 associated", Associated8,
       [](uint32_t X, uint32_t Y, int S) { return S == 3 ? Alternating(X, Y) : (Wave(X, Y, S) * Alternating(X, Y) + 127) / 255; },
       [](uint32_t X, uint32_t Y) { return std::vector<int>{Wave(X, Y, 2), Wave(X, Y, 1), Wave(X, Y, 0), Alternating(X, Y)}; },
       TColourModel::Rgb, 1},
      {"palette 8", Palette8, Wave,
       [](uint32_t X, uint32_t Y) { const int I = Wave(X, Y, 0); return std::vector<int>{I * 3 & 255, 255 - I, I}; },
       TColourModel::Palette},
      {"bilevel, 1 is black", Bilevel, [](uint32_t X, uint32_t Y, int) { return int((X + Y) % 3 == 0); },
       [](uint32_t X, uint32_t Y) { return std::vector<int>(3, (X + Y) % 3 == 0 ? 0 : 255); }, TColourModel::Grey},
      {"grey and alpha", GreyAlpha, Wave, GreyAndAlpha, TColourModel::Grey},
      {"CMYK 8", Cmyk8, Wave, CmykByFormula, TColourModel::Cmyk, 1},
      {"CMYK 8 tiled", Cmyk8Tiled, Wave, CmykByFormula, TColourModel::Cmyk, 1},
      {"grey and alpha 16 tiled", GreyAlpha16Tiled, Wave, GreyAndAlpha, TColourModel::Grey},
  };
}

TEST(CodecTiff, EachPixelKindReadsWithItsValues) {
  for (const TKindCase& Case : KindCases()) {
    SCOPED_TRACE(Case.Name);
    const TBytes File = MakeTiff(Case.Spec, Case.Sample);
    TSourceInfo Info;
    TPixelBuffer Pixels;
    TCodecResult Result;
    // The limit of 1000 pixels is well above 20 x 18 = 360.
    EXPECT_EQ(CaptureStderr([&] { Result = DecodeTiff(File.data(), File.size(), 1000, Info, Pixels); }), "");
    ASSERT_TRUE(Result.Ok()) << testing::PrintToString(Result);
    EXPECT_EQ(Info.Width, Case.Spec.Width);
    EXPECT_EQ(Info.Height, Case.Spec.Height);
    EXPECT_EQ(Info.Model, Case.Model);
    EXPECT_EQ(Info.BitsPerChannel, Case.Spec.Bits);
    EXPECT_EQ(Info.Alpha, Case.Spec.Extra != 0);
    EXPECT_EQ(Info.Frames, 1u);
    ASSERT_EQ(Pixels.Layout, Case.Spec.Extra ? TPixelLayout::Bgra : TPixelLayout::Bgr);
    ASSERT_EQ(Pixels.Bytes.size(), Pixels.Stride * Pixels.Height);
    int Wrong = 0;
    for (uint32_t Y = 0; Y < Case.Spec.Height; ++Y)
      for (uint32_t X = 0; X < Case.Spec.Width; ++X) {
        const std::vector<int> Got = PixelAt(Pixels, X, Y), Want = Case.Expected(X, Y);
        bool Same = Got.size() == Want.size();
        // Counts every wrong pixel but reports only the first three, so one bad case cannot flood
        // the log.
        for (size_t C = 0; Same && C < Got.size(); ++C) Same = std::abs(Got[C] - Want[C]) <= Case.Tolerance;
        if (!Same && ++Wrong <= 3) ADD_FAILURE() << "pixel " << X << "," << Y << ": " << testing::PrintToString(Got)
                                                 << " instead of " << testing::PrintToString(Want);
      }
    // The rows' padding is zero, so that the same file always gives the same bytes.
    const size_t Used = size_t(Pixels.Width) * Pixels.Channels();
    for (uint32_t Y = 0; Y < Pixels.Height; ++Y)
      for (size_t I = Used; I < Pixels.Stride; ++I) ASSERT_EQ(Pixels.Row(Y)[I], 0);
  }
}

TEST(CodecTiff, OrientationIsReportedAndThePixelsStayAsStored) {
  for (uint16_t Orientation : {1, 3, 6, 8}) {
    SCOPED_TRACE(Orientation);
    TTiffSpec Spec{.Width = 5, .Height = 3, .Orientation = Orientation};
    const TBytes File = MakeTiff(Spec, Wave);
    TSourceInfo Info;
    TPixelBuffer Pixels;
    ASSERT_TRUE(DecodeTiff(File.data(), File.size(), 1000, Info, Pixels).Ok());
    EXPECT_EQ(Info.Orientation, Orientation);
    // For orientations 6 and 8 the width and height are not swapped either.
    EXPECT_EQ(Pixels.Width, 5u);
    EXPECT_EQ(Pixels.Height, 3u);
    // The four corners are checked against where they are stored.
    for (auto [X, Y] : {std::pair<uint32_t, uint32_t>{0, 0}, {4, 0}, {0, 2}, {4, 2}})
      EXPECT_EQ(PixelAt(Pixels, X, Y), (std::vector<int>{Wave(X, Y, 2), Wave(X, Y, 1), Wave(X, Y, 0)}));
  }
}

// A small first page and a second that is over the limit and whose data libtiff could not decode:
// only the first is read, and the file reports that more pages follow.
TEST(CodecTiff, OnlyTheFirstPageIsRead) {
  TScratchDir Dir;
  TIFF* Tif = TIFFOpen(Dir.Path("pages.tif").c_str(), "w");
  const TTiffSpec Small{.Width = 4, .Height = 4};
  WritePage(Tif, Small, Wave);
  TIFFWriteDirectory(Tif);
  // The second page claims 20,000 x 20,000 pixels, far past the limit of 100, and its single strip
  // is 300 bytes of 0xFF written raw as LZW. Reading it would fail, so success here shows only the
  // first page is decoded.
  TIFFSetField(Tif, TIFFTAG_IMAGEWIDTH, 20000);
  TIFFSetField(Tif, TIFFTAG_IMAGELENGTH, 20000);
  TIFFSetField(Tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(Tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(Tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(Tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(Tif, TIFFTAG_ROWSPERSTRIP, 20000);
  const TBytes Garbage(300, 0xFF);
  TIFFWriteRawStrip(Tif, 0, const_cast<uint8_t*>(Garbage.data()), tmsize_t(Garbage.size()));
  TIFFClose(Tif);
  const TBytes File = ReadFileBytes(Dir.Path("pages.tif"));

  TSourceInfo Info;
  TPixelBuffer Pixels;
  TCodecResult Result;
  EXPECT_EQ(CaptureStderr([&] { Result = DecodeTiff(File.data(), File.size(), 100, Info, Pixels); }), "");
  ASSERT_TRUE(Result.Ok()) << testing::PrintToString(Result);
  // Frames counts the directories, so it shows the second page is there even though it was never
  // read.
  EXPECT_EQ(Info.Frames, 2u) << "more than one page";
  EXPECT_EQ(Pixels.Width, 4u);
  EXPECT_EQ(PixelAt(Pixels, 3, 3), (std::vector<int>{Wave(3, 3, 2), Wave(3, 3, 1), Wave(3, 3, 0)}));
}

// A few KB claiming 17,000 x 17,000 (one deflate strip of a few bytes).
TBytes HugeClaim() {
  TScratchDir Dir;
  TIFF* Tif = TIFFOpen(Dir.Path("huge.tif").c_str(), "w");
  TIFFSetField(Tif, TIFFTAG_IMAGEWIDTH, 17000);
  TIFFSetField(Tif, TIFFTAG_IMAGELENGTH, 17000);
  TIFFSetField(Tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(Tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(Tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(Tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(Tif, TIFFTAG_ROWSPERSTRIP, 17000);
  // The strip's 2000 bytes are never compressed by libtiff; only the directory's claim matters for
  // the limit.
  const TBytes Raw(2000, 0);
  TIFFWriteRawStrip(Tif, 0, const_cast<uint8_t*>(Raw.data()), tmsize_t(Raw.size()));
  TIFFClose(Tif);
  return ReadFileBytes(Dir.Path("huge.tif"));
}

TEST(CodecTiff, FaultsAndLimitsFailBeforeTheBufferGrows) {
  const TBytes Good = MakeTiff(TTiffSpec{.Width = 64, .Height = 64, .Compression = COMPRESSION_LZW}, Wave);
  // libtiff writes the directory last: a file cut short loses it, or its strips.
  TBytes Cut(Good.begin(), Good.begin() + Good.size() / 2);
  // The 8-byte TIFF header alone: byte order, magic number and the first directory's offset, with
  // nothing behind it.
  const TBytes HeaderAlone(Good.begin(), Good.begin() + 8);
  // The LZW data overwritten: the decoder meets codes that make no sense.
  TBytes Scrambled = Good;
  // Starts past the 8-byte header and XORs every third byte in the first half of the file, where
  // the strips lie before the directory.
  for (size_t I = 16; I < Good.size() / 2; I += 3) Scrambled[I] ^= 0x5A;
  // The first strip's byte count reaching past the file's end.
  TBytes LongStrip = Good;
  {
    TTiffView Tiff(LongStrip.data(), LongStrip.size());
    TTiffEntry Counts;
    // Tag 279 is StripByteCounts in the TIFF standard. Setting the first count to the whole file's
    // size makes the strip, read from its offset, run past the end.
    ASSERT_TRUE(Tiff.Find(Tiff.FirstIfd(), 279, Counts));
    ASSERT_TRUE(Tiff.SetValue(Counts, uint32_t(Good.size())));
  }
  const TBytes Huge = HugeClaim();
  ASSERT_LT(Huge.size(), 4096u);

  struct TCase {
    const char* Name;
    const TBytes& File;
    uint64_t MaxPixels;
    std::vector<TProblem> Allowed;
  } Cases[] = {
      {"cut in half", Cut, 1000000, {TProblem::Truncated}},
      {"its header alone", HeaderAlone, 1000000, {TProblem::Truncated}},
      {"scrambled LZW", Scrambled, 1000000, {TProblem::Corrupt, TProblem::Truncated}},
      {"a strip past the end", LongStrip, 1000000, {TProblem::Truncated}},
      {"17,000 x 17,000 over a limit of 100 million", Huge, 100000000, {TProblem::TooManyPixels}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::string FirstDetail;
    // Each case is decoded twice, and the second run's detail must equal the first's word for
    // word.
    for (int Run = 0; Run < 2; ++Run) {
      TSourceInfo Info;
      TPixelBuffer Pixels;
      TCodecResult Result;
      EXPECT_EQ(CaptureStderr([&] { Result = DecodeTiff(Case.File.data(), Case.File.size(), Case.MaxPixels, Info, Pixels); }), "");
      EXPECT_NE(std::find(Case.Allowed.begin(), Case.Allowed.end(), Result.Problem), Case.Allowed.end())
          << testing::PrintToString(Result);
      // Known from the directory alone: nothing is allocated.
      if (&Case.File != &Scrambled) {
        EXPECT_EQ(Pixels.Bytes.capacity(), 0u);
      }
      if (Run == 0) {
        FirstDetail = Result.Detail;
      } else {
        EXPECT_EQ(Result.Detail, FirstDetail);
      }
    }
  }
}

}  // namespace

namespace {

// A buffer of Width x Height in Layout with every byte of every pixel different from its neighbours'.
TPixelBuffer Gradient(uint32_t Width, uint32_t Height, TPixelLayout Layout) {
  TPixelBuffer Pixels;
  Pixels.Reset(Width, Height, Layout);
  // Zero-filling first leaves the rows' padding at 0; the loops then overwrite only the pixels.
  std::fill(Pixels.Bytes.begin(), Pixels.Bytes.end(), uint8_t(0));
  for (uint32_t Y = 0; Y < Height; ++Y)
    for (uint32_t X = 0; X < Width; ++X)
      for (size_t C = 0; C < Pixels.Channels(); ++C) Pixels.Row(Y)[X * Pixels.Channels() + C] = uint8_t(Wave(X, Y, int(C)));
  return Pixels;
}

TEST(CodecTiff, WrittenPixelsReadBackTheSameAndTheBytesRepeat) {
  // Not an ICC profile; the test only checks that these bytes are carried through unchanged.
  const std::vector<uint8_t> Profile = {'n', 'o', 't', ' ', 'a', ' ', 'r', 'e', 'a', 'l', ' ', 'p', 'r', 'o', 'f', 'i', 'l', 'e'};
  for (TPixelLayout Layout : {TPixelLayout::Bgr, TPixelLayout::Bgra})
    for (bool WithIcc : {false, true}) {
      SCOPED_TRACE(testing::Message() << (Layout == TPixelLayout::Bgra ? "Bgra" : "Bgr") << (WithIcc ? " with ICC" : ""));
      // 13 pixels wide and 7 high.
      const TPixelBuffer Source = Gradient(13, 7, Layout);  // rows padded
      TEncodeSettings Settings;
      Settings.Format = TImageFormat::Tiff;
      Settings.Icc = WithIcc ? &Profile : nullptr;
      std::vector<uint8_t> First, Second;
      TCodecResult Result;
      EXPECT_EQ(CaptureStderr([&] { Result = EncodeTiff(Source, Settings, First); }), "");
      ASSERT_TRUE(Result.Ok()) << testing::PrintToString(Result);
      ASSERT_TRUE(EncodeTiff(Source, Settings, Second).Ok());
      // Two encodes of the same buffer must give identical bytes.
      EXPECT_EQ(First, Second);

      TSourceInfo Info;
      TPixelBuffer Back;
      ASSERT_TRUE(DecodeTiff(First.data(), First.size(), 1000, Info, Back).Ok());
      EXPECT_EQ(Info.Alpha, Layout == TPixelLayout::Bgra);
      EXPECT_EQ(Info.Icc, WithIcc ? Profile : std::vector<uint8_t>());
      ASSERT_EQ(Back.Layout, Layout);
      // Comparing whole Bytes checks the padding as well as every pixel.
      EXPECT_EQ(Back.Bytes, Source.Bytes) << "alpha unassociated: colours under partial alpha exact";

      // Written with LZW and the predictor, which every TIFF reader has.
      TScratchDir Dir;
      WriteFileBytes(Dir.Path("out.tif"), First);
      TIFF* Tif = TIFFOpen(Dir.Path("out.tif").c_str(), "r");
      ASSERT_NE(Tif, nullptr);
      uint16_t Compression = 0, Predictor = 0;
      // Reads back the tags libtiff finds in the written file, through a real file, since TIFFOpen
      // takes a path.
      TIFFGetField(Tif, TIFFTAG_COMPRESSION, &Compression);
      TIFFGetField(Tif, TIFFTAG_PREDICTOR, &Predictor);
      EXPECT_EQ(Compression, COMPRESSION_LZW);
      EXPECT_EQ(Predictor, PREDICTOR_HORIZONTAL);
      TIFFClose(Tif);
    }
}

}  // namespace

namespace {

// What ImageMagick writes (Deflate, PackBits, tiles, an orientation, a second page) reads back exact.
TEST(CodecTiff, ImageMagicksFilesRead) {
  TScratchDir Dir;
  // A binary PPM header for 11 x 6 pixels with a maximum of 255, followed by R, G, B bytes for
  // each pixel from Wave.
  std::string Ppm = "P6\n11 6\n255\n";
  TBytes Source(Ppm.begin(), Ppm.end());
  for (uint32_t Y = 0; Y < 6; ++Y)
    for (uint32_t X = 0; X < 11; ++X)
      for (int S = 0; S < 3; ++S) Source.push_back(uint8_t(Wave(X, Y, S)));
  WriteFileBytes(Dir.Path("in.ppm"), Source);
  // Each option is one run of convert over the same PPM, overwriting out.tif. "\\( +clone \\)
  // -adjoin" appends a copy of the image as a second page.
  const char* const Options[] = {"-compress zip", "-compress rle", "-define tiff:tile-geometry=16x16 -compress lzw",
                                 "-orient RightTop", "\\( +clone \\) -adjoin"};
  for (const char* Option : Options) {
    SCOPED_TRACE(Option);
    ASSERT_TRUE(RunTool("convert " + Dir.Path("in.ppm") + " " + Option + " " + Dir.Path("out.tif")));
    const TBytes File = ReadFileBytes(Dir.Path("out.tif"));
    TSourceInfo Info;
    TPixelBuffer Pixels;
    TCodecResult Result;
    EXPECT_EQ(CaptureStderr([&] { Result = DecodeTiff(File.data(), File.size(), 1000, Info, Pixels); }), "");
    ASSERT_TRUE(Result.Ok()) << testing::PrintToString(Result);
    // RightTop is orientation 6 in the TIFF standard; every other run must report 1.
    EXPECT_EQ(Info.Orientation, std::string(Option) == "-orient RightTop" ? 6 : 1);
    EXPECT_EQ(Info.Frames, std::string(Option).find("adjoin") != std::string::npos ? 2u : 1u);
    ASSERT_EQ(Pixels.Width, 11u);
    for (uint32_t Y = 0; Y < 6; ++Y)
      for (uint32_t X = 0; X < 11; ++X)
        ASSERT_EQ(PixelAt(Pixels, X, Y), (std::vector<int>{Wave(X, Y, 2), Wave(X, Y, 1), Wave(X, Y, 0)})) << X << "," << Y;
  }
}

// CMYK as ImageMagick separates it (the formula), and with a CMYK profile: navy stays blue and
// orange orange; through the profile the colours are the profile's, not the formula's.
TEST(CodecTiff, CmykComesOutInItsColoursThroughItsProfileOrTheFormula) {
  TScratchDir Dir;
  const std::string Profile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
  std::vector<int> Plain;
  for (const bool WithProfile : {false, true}) {
    SCOPED_TRACE(WithProfile ? "with a profile" : "without a profile");
    // The gradient runs from navy at the top row to orange at the bottom row, at 8 bits per ink.
    ASSERT_TRUE(RunTool("convert -size 8x40 gradient:navy-orange -colorspace CMYK -depth 8 " +
                        (WithProfile ? "-profile " + Profile + " " : std::string()) + Dir.Path("cmyk.tif")));
    const TBytes File = ReadFileBytes(Dir.Path("cmyk.tif"));
    TSourceInfo Info;
    TPixelBuffer Pixels;
    TCodecResult Result;
    EXPECT_EQ(CaptureStderr([&] { Result = DecodeTiff(File.data(), File.size(), 1000, Info, Pixels); }), "");
    ASSERT_TRUE(Result.Ok()) << testing::PrintToString(Result);
    EXPECT_EQ(Info.Model, TColourModel::Cmyk);
    EXPECT_EQ(Info.Icc.empty(), !WithProfile);
    ASSERT_EQ(Pixels.Layout, TPixelLayout::Bgr);
    const std::vector<int> Top = PixelAt(Pixels, 4, 0), Bottom = PixelAt(Pixels, 4, 39);  // B, G, R
    // The top must come out clearly blue and the bottom clearly red: B over R by 40 at the top, R
    // over B by 150 at the bottom.
    EXPECT_GT(Top[0], Top[2] + 40) << testing::PrintToString(Top);
    EXPECT_GT(Bottom[2], Bottom[0] + 150) << testing::PrintToString(Bottom);
    if (!WithProfile) {
      // Through the formula, navy must land within 3 in total of (R 0, G 0, B 128) and orange
      // within 3 of (255, 165, 0).
      EXPECT_LE(std::abs(Top[0] - 128) + Top[1] + Top[2], 3) << testing::PrintToString(Top);
      EXPECT_LE(Bottom[0] + std::abs(Bottom[1] - 165) + std::abs(Bottom[2] - 255), 3) << testing::PrintToString(Bottom);
      Plain = Top;
    } else {
      // Plain holds the formula's top pixel from the first pass; with the profile it must differ.
      EXPECT_NE(Top, Plain) << "the profile was not used";
    }
  }
  // Deeper CMYK is named, not mistaken for damage.
  ASSERT_TRUE(RunTool("convert -size 8x40 gradient:navy-orange -colorspace CMYK -depth 16 " + Dir.Path("cmyk16.tif")));
  const TBytes File = ReadFileBytes(Dir.Path("cmyk16.tif"));
  TSourceInfo Info;
  TPixelBuffer Pixels;
  // 16-bit CMYK must come back as Unsupported, not as Corrupt or Truncated.
  EXPECT_EQ(DecodeTiff(File.data(), File.size(), 1000, Info, Pixels).Problem, TProblem::Unsupported);
}

}  // namespace
