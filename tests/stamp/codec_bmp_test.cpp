// The BMP codec: every kind ImageMagick writes read back right, RLE streams that run past the image or
// end early refused, limits and short files refused before the buffer is grown, and what we write read
// by ImageMagick as we meant it.
#include <algorithm>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "imagefile/Bytes.h"
#include "imagefile/codec/Formats.h"
#include "tests/stamp/codec_support.h"
#include "tests/stamp/imagefile_fixtures.h"

namespace {

using namespace imagefile;
using namespace codec_support;

// A picture in R, G, B(, A) order, as PPM and PAM hold it.
struct TPicture {
  // Samples are row-major with 3 or 4 bytes a pixel and no row padding, as Netpbm and raw
  // ImageMagick output hold them.
  uint32_t Width = 0, Height = 0;
  bool Alpha = false;
  TBytes Samples;
  // Reverses R, G, B into B, G, R and puts alpha last, to match the decoder's Bgr and Bgra
  // layouts.
  std::vector<int> Bgra(uint32_t X, uint32_t Y) const {
    const uint8_t* P = Samples.data() + (size_t(Y) * Width + X) * (Alpha ? 4 : 3);
    std::vector<int> Out{P[2], P[1], P[0]};
    if (Alpha) Out.push_back(P[3]);
    return Out;
  }
};

// Colours: with Colours > 0, that many distinct ones (so that a palette of that size holds them all);
// else a gradient with a different colour at every pixel.
TPicture Picture(uint32_t Width, uint32_t Height, int Colours, bool Alpha = false) {
  TPicture P{Width, Height, Alpha, {}};
  for (uint32_t Y = 0; Y < Height; ++Y)
    for (uint32_t X = 0; X < Width; ++X) {
      const uint32_t I = Colours > 0 ? (X * 3 + Y * 5) % uint32_t(Colours) : X * 29 + Y * 71;
      P.Samples.insert(P.Samples.end(), {uint8_t(I * 37), uint8_t(I * 91 + 7), uint8_t(I * 53 + 200)});
      // Alpha ranges from 1 to 255 and is never 0.
      if (Alpha) P.Samples.push_back(uint8_t(1 + (X * 40 + Y * 17) % 255));
    }
  return P;
}

// Writes P6 PPM, or P7 PAM with tuple type RGB_ALPHA when there is alpha. A maxval of 255 means
// one byte a sample, followed by the raw samples.
void WriteNetpbm(const std::string& Path, const TPicture& P) {
  const std::string Header =
      P.Alpha ? "P7\nWIDTH " + std::to_string(P.Width) + "\nHEIGHT " + std::to_string(P.Height) +
                    "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
              : "P6\n" + std::to_string(P.Width) + " " + std::to_string(P.Height) + "\n255\n";
  TBytes File(Header.begin(), Header.end());
  File.insert(File.end(), P.Samples.begin(), P.Samples.end());
  WriteFileBytes(Path, File);
}

// Runs `convert in.p?m Options` with OUT in Options standing for the output; empty when ImageMagick fails.
TBytes Convert(const TPicture& P, const std::string& Options) {
  // The extension of the input file tells ImageMagick which reader to use. Only the first OUT is
  // replaced. An empty result fails the size checks made by the tests.
  TScratchDir Dir;
  const std::string In = Dir.Path(P.Alpha ? "in.pam" : "in.ppm");
  WriteNetpbm(In, P);
  std::string Command = "convert " + In + " " + Options;
  Command.replace(Command.find("OUT"), 3, Dir.Path("out.bmp"));
  if (!RunTool(Command)) return {};
  return ReadFileBytes(Dir.Path("out.bmp"));
}

// The same pixels stored top-down: rows in the other order and a negative height.
TBytes TopDown(const TBytes& Bmp) {
  // Reads the pixel data offset (byte 10), width (18), height (22) and bits a pixel (28). Rows are
  // rounded up to 4 bytes: 7 pixels at 24 bits give (168+31)/32*4 = 24. The loop relies on the
  // stored height being positive. Row Y of the output is row Height-1-Y of the input, and then
  // -Height is stored in place of the height, little-endian.
  TBytes Out = Bmp;
  const uint32_t Offset = LoadLE32(Bmp.data() + 10), Width = LoadLE32(Bmp.data() + 18);
  const int32_t Height = int32_t(LoadLE32(Bmp.data() + 22));
  const size_t Row = (size_t(Width) * LoadLE16(Bmp.data() + 28) + 31) / 32 * 4;
  for (int32_t Y = 0; Y < Height; ++Y)
    std::memcpy(Out.data() + Offset + size_t(Y) * Row, Bmp.data() + Offset + size_t(Height - 1 - Y) * Row, Row);
  const uint32_t Negative = uint32_t(-Height);
  for (int I = 0; I < 4; ++I) Out[22 + I] = uint8_t(Negative >> (8 * I));
  return Out;
}

// Appends the low Bytes bytes of Value, least significant first.
void PutLE(TBytes& To, uint32_t Value, int Bytes) {
  for (int I = 0; I < Bytes; ++I) To.push_back(uint8_t(Value >> (8 * I)));
}

// A BITMAPINFOHEADER file with a palette of Colours entries (colour I: B = I * 50, G = 100, R = 200)
// and the pixel data as given.
TBytes MakeBmp(int32_t Width, int32_t Height, uint16_t Bits, uint32_t Compression, uint32_t Colours, const TBytes& Data) {
  // The pixel offset is the 14-byte file header, plus the 40-byte info header, plus 4 bytes a
  // palette entry: 70 with 4 colours. After the bits and compression fields come the image size
  // and four more words, of which only the third (colours used) is set. Palette entries are stored
  // as B, G, R and a reserved byte.
  TBytes Out{'B', 'M'};
  const uint32_t Offset = 14 + 40 + Colours * 4;
  PutLE(Out, Offset + uint32_t(Data.size()), 4);
  PutLE(Out, 0, 4);
  PutLE(Out, Offset, 4);
  PutLE(Out, 40, 4);
  PutLE(Out, uint32_t(Width), 4);
  PutLE(Out, uint32_t(Height), 4);
  PutLE(Out, 1, 2);
  PutLE(Out, Bits, 2);
  PutLE(Out, Compression, 4);
  PutLE(Out, uint32_t(Data.size()), 4);
  for (int I = 0; I < 4; ++I) PutLE(Out, I == 2 ? Colours : 0, 4);
  for (uint32_t I = 0; I < Colours; ++I) Out.insert(Out.end(), {uint8_t(I * 50), 100, 200, 0});
  Out.insert(Out.end(), Data.begin(), Data.end());
  return Out;
}

// Matches MakeBmp's palette in B, G, R order. Alpha 255 is added for Bgra output.
std::vector<int> PaletteColour(int I, bool Alpha = false) {
  std::vector<int> C{I * 50, 100, 200};
  if (Alpha) C.push_back(255);
  return C;
}

// A channel matches when it is within Tolerance. Only the first three wrong pixels are reported,
// to keep the output short. Every byte between Width*Channels and Stride in each row must be zero.
void ExpectPixels(const TPixelBuffer& Pixels, const std::function<std::vector<int>(uint32_t, uint32_t)>& Want, int Tolerance) {
  int Wrong = 0;
  for (uint32_t Y = 0; Y < Pixels.Height; ++Y)
    for (uint32_t X = 0; X < Pixels.Width; ++X) {
      const std::vector<int> Got = PixelAt(Pixels, X, Y), Expected = Want(X, Y);
      bool Same = Got.size() == Expected.size();
      for (size_t C = 0; Same && C < Got.size(); ++C) Same = std::abs(Got[C] - Expected[C]) <= Tolerance;
      if (!Same && ++Wrong <= 3)
        ADD_FAILURE() << "pixel " << X << "," << Y << ": " << testing::PrintToString(Got) << " instead of "
                      << testing::PrintToString(Expected);
    }
  const size_t Used = size_t(Pixels.Width) * Pixels.Channels();
  for (uint32_t Y = 0; Y < Pixels.Height; ++Y)
    for (size_t I = Used; I < Pixels.Stride; ++I) ASSERT_EQ(Pixels.Row(Y)[I], 0) << "padding";
}

TEST(CodecBmp, EachKindReadsWithItsValues) {
  const TPicture Two = Picture(7, 5, 2), Twelve = Picture(7, 5, 12), Forty = Picture(9, 6, 40);
  const TPicture Gradient = Picture(7, 5, 0), WithAlpha = Picture(7, 5, 0, true);
  // A decoded 24-bit file is also turned top-down, so it is made once and shared.
  const TBytes Info24 = Convert(Gradient, "-type truecolor BMP3:OUT");
  struct TCase {
    const char* Name;
    TBytes File;
    const TPicture& Source;
    uint32_t HeaderSize;
    uint16_t Bits;
    uint32_t Compression;
    TColourModel Model;
    int Tolerance = 0;
  } Cases[] = {
      {"1-bit palette", Convert(Two, "-type palette BMP3:OUT"), Two, 40, 1, 0, TColourModel::Palette},
      {"4-bit palette", Convert(Twelve, "-type palette BMP3:OUT"), Twelve, 40, 4, 0, TColourModel::Palette},
      {"8-bit palette", Convert(Forty, "-type palette -compress none BMP3:OUT"), Forty, 40, 8, 0, TColourModel::Palette},
      {"8-bit palette, RLE8", Convert(Forty, "-type palette -compress RLE BMP3:OUT"), Forty, 40, 8, 1,
       TColourModel::Palette},
      {"24-bit", Info24, Gradient, 40, 24, 0, TColourModel::Rgb},
      {"24-bit, top-down", TopDown(Info24), Gradient, 40, 24, 0, TColourModel::Rgb},
      {"24-bit, OS/2 core header", Convert(Gradient, "-type truecolor BMP2:OUT"), Gradient, 12, 24, 0,
       TColourModel::Rgb},
      // 5 and 6 bits a channel, which ImageMagick rounds down: within one step of 5 bits.
      {"16-bit 5-6-5 bit fields, V5", Convert(Gradient, "-define bmp:subtype=RGB565 BMP:OUT"), Gradient, 124, 16, 3,
       TColourModel::Rgb, 8},
      {"32-bit with alpha, V5 bit fields", Convert(WithAlpha, "BMP:OUT"), WithAlpha, 124, 32, 3, TColourModel::Rgb},
  };
  // Checking the header size, bits and compression proves ImageMagick wrote the intended kind.
  // Compression 0 means none, 1 means RLE8 and 3 means bit fields. The limit of 1000 pixels is
  // above every picture here (54 at most). The decoder must write nothing to stderr.
  for (TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    ASSERT_GT(Case.File.size(), 54u) << "ImageMagick made the fixture";
    EXPECT_EQ(LoadLE32(Case.File.data() + 14), Case.HeaderSize);
    // In a 12-byte OS/2 core header, bits and compression are not at offsets 28 and 30.
    if (Case.HeaderSize > 12) {
      EXPECT_EQ(LoadLE16(Case.File.data() + 28), Case.Bits);
      EXPECT_EQ(LoadLE32(Case.File.data() + 30), Case.Compression);
    }
    TSourceInfo Info;
    TPixelBuffer Pixels;
    TCodecResult Result;
    EXPECT_EQ(CaptureStderr([&] { Result = DecodeBmp(Case.File.data(), Case.File.size(), 1000, Info, Pixels); }), "");
    ASSERT_TRUE(Result.Ok()) << testing::PrintToString(Result);
    EXPECT_EQ(Info.Model, Case.Model);
    EXPECT_EQ(Info.Alpha, Case.Source.Alpha);
    ASSERT_EQ(Pixels.Width, Case.Source.Width);
    ASSERT_EQ(Pixels.Height, Case.Source.Height);
    ASSERT_EQ(Pixels.Layout, Case.Source.Alpha ? TPixelLayout::Bgra : TPixelLayout::Bgr);
    ExpectPixels(Pixels, [&](uint32_t X, uint32_t Y) { return Case.Source.Bgra(X, Y); }, Case.Tolerance);
  }
}

// Kinds ImageMagick does not write: BI_RGB 32-bit, whose fourth byte is unused (not alpha), and
// BI_RGB 16-bit, which is 5-5-5.
TEST(CodecBmp, PlainThirtyTwoAndSixteenBitPixels) {
  // In Row, the 32-bit pixels are B, G, R plus a fourth byte, and the 0x99 must not turn into
  // alpha. The 16-bit words are little-endian: 0x7C00 has all five red bits set, so it gives R
  // 255, and 0x001F gives B 255.
  struct TCase {
    const char* Name;
    uint16_t Bits;
    TBytes Row;
    std::vector<int> Left, Right;
  } Cases[] = {
      {"32-bit, the fourth byte unused", 32, {10, 20, 30, 0x99, 40, 50, 60, 0}, {10, 20, 30}, {40, 50, 60}},
      {"16-bit 5-5-5", 16, {0x00, 0x7C, 0x1F, 0x00}, {0, 0, 255}, {255, 0, 0}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // A 2 x 1 picture with no palette and compression 0. Both rows (8 and 4 bytes) are already
    // multiples of 4, so no padding is needed.
    const TBytes File = MakeBmp(2, 1, Case.Bits, 0, 0, Case.Row);
    TSourceInfo Info;
    TPixelBuffer Pixels;
    ASSERT_TRUE(DecodeBmp(File.data(), File.size(), 1000, Info, Pixels).Ok());
    EXPECT_FALSE(Info.Alpha);
    ASSERT_EQ(Pixels.Layout, TPixelLayout::Bgr);
    EXPECT_EQ(PixelAt(Pixels, 0, 0), Case.Left);
    EXPECT_EQ(PixelAt(Pixels, 1, 0), Case.Right);
  }
}

// RLE4 and RLE8 streams made by hand: a 4 (or 3) x 2 picture of palette colours, bottom row first.
struct TRleCase {
  // Width defaults to 4. The picture is always 2 rows with a palette of 4.
  const char* Name;
  uint16_t Bits;
  TBytes Stream;
  TProblem Problem;
  int32_t Width = 4;
};

TEST(CodecBmp, RleStreamsAreWholeOrRefused) {
  // RLE codes: a count with an index is a run. 0,0 ends the line, 0,1 ends the bitmap, 0,2,dx,dy
  // moves, and 0,n is followed by n literal pixels. The first stream is: 4 of colour 1, end of
  // line, the literals 0 1 2 3, end of line, end. In RLE4, the byte 0x12 alternates colours 1 and
  // 2, and 0x01 0x23 spell out 0 1 2 3.
  const TRleCase Cases[] = {
      {"RLE8", 8, {4, 1, 0, 0, 0, 4, 0, 1, 2, 3, 0, 0, 0, 1}, TProblem::None},
      {"RLE8 without its end code, every pixel set", 8, {4, 1, 0, 0, 0, 4, 0, 1, 2, 3}, TProblem::None},
      {"RLE4", 4, {4, 0x12, 0, 0, 0, 4, 0x01, 0x23, 0, 0, 0, 1}, TProblem::None},
      // Runs into the rows' padding, as ImageMagick writes them: those pixels are dropped.
      {"RLE8 into the padding", 8, {4, 1, 0, 0, 0, 4, 0, 1, 2, 3, 0, 0, 0, 1}, TProblem::None, 3},
      {"RLE8 run past the row's padding", 8, {6, 1, 0, 0, 0, 1}, TProblem::Corrupt},
      {"RLE8 absolute run past the row's padding", 8, {2, 1, 0, 4, 1, 2, 3, 4, 0, 0, 0, 1}, TProblem::Corrupt},
      {"RLE4 run past the row's padding", 4, {9, 0x12, 0, 0, 0, 1}, TProblem::Corrupt},
      {"RLE8 delta past the image", 8, {0, 2, 0, 2, 0, 1}, TProblem::Corrupt},
      {"RLE8 rows past the image", 8, {4, 1, 0, 0, 4, 1, 0, 0, 4, 1, 0, 0, 0, 1}, TProblem::Corrupt},
      {"RLE8 ending in a run", 8, {4, 1, 0, 0, 2}, TProblem::Truncated},
      {"RLE8 ending in absolute pixels", 8, {4, 1, 0, 0, 0, 4, 0, 1}, TProblem::Truncated},
      {"RLE8 ending in a delta", 8, {4, 1, 0, 2, 1}, TProblem::Truncated},
      {"RLE4 ending after one row", 4, {4, 0x12, 0, 0}, TProblem::Truncated},
  };
  for (const TRleCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Compression 1 is RLE8 and 2 is RLE4. Width 3 at 8 bits still pads rows to 4 pixels, so a run
    // of 4 only fills the padding. A 4-bit row of 4 pixels pads to 8, so a run of 9 goes past it.
    const TBytes File = MakeBmp(Case.Width, 2, Case.Bits, Case.Bits == 8 ? 1 : 2, 4, Case.Stream);
    decltype(imagefile::TPixelBuffer::Bytes) FirstBytes;
    std::string FirstDetail;
    // Decoding twice must give the same bytes and Detail, so no result depends on memory left from
    // a run before.
    for (int Run = 0; Run < 2; ++Run) {
      TSourceInfo Info;
      TPixelBuffer Pixels;
      TCodecResult Result;
      EXPECT_EQ(CaptureStderr([&] { Result = DecodeBmp(File.data(), File.size(), 1000, Info, Pixels); }), "");
      EXPECT_EQ(Result.Problem, Case.Problem) << testing::PrintToString(Result);
      if (!Result.Ok()) {
        EXPECT_EQ(Pixels.Bytes.capacity(), 0u) << "the stream is checked before the buffer exists";
      }
      if (Run == 0) {
        FirstBytes = Pixels.Bytes;
        FirstDetail = Result.Detail;
      } else {
        EXPECT_EQ(Pixels.Bytes, FirstBytes);
        EXPECT_EQ(Result.Detail, FirstDetail);
      }
      if (Result.Ok()) {
        EXPECT_FALSE(Info.Alpha);
        // Top row: 0 1 2 3; bottom row: all 1 (RLE8) or 1 2 1 2 (RLE4).
        ExpectPixels(Pixels, [&](uint32_t X, uint32_t Y) {
          return PaletteColour(Y == 0 ? int(X) : Case.Bits == 8 ? 1 : int(1 + X % 2));
        }, 0);
      }
    }
  }
}

// Deltas and early line ends leave pixels that the stream never sets: they come out transparent.
TEST(CodecBmp, PixelsAnRleStreamSkipsAreTransparent) {
  // Bottom row: 2 of colour 1, skip 1 right and 1 up; top row: 1 of colour 3, end of bitmap.
  const TBytes File = MakeBmp(4, 2, 8, 1, 4, {2, 1, 0, 2, 1, 1, 1, 3, 0, 1});
  TSourceInfo Info;
  TPixelBuffer Pixels;
  ASSERT_TRUE(DecodeBmp(File.data(), File.size(), 1000, Info, Pixels).Ok());
  // Pixels can be left unset, so the output has alpha even though the palette holds none.
  EXPECT_TRUE(Info.Alpha);
  ASSERT_EQ(Pixels.Layout, TPixelLayout::Bgra);
  const std::vector<int> Clear{0, 0, 0, 0};
  ExpectPixels(Pixels, [&](uint32_t X, uint32_t Y) {
    // Y == 1 is the bottom row: the delta moves from x = 2 to x = 3 and up one row, where colour 3
    // is drawn.
    if (Y == 1) return X < 2 ? PaletteColour(1, true) : Clear;
    return X == 3 ? PaletteColour(3, true) : Clear;
  }, 0);
}

TEST(CodecBmp, ShortFilesAndLargeClaimsFailBeforeTheBufferGrows) {
  // Compressed, this 1200-pixel picture must take more than 1200 bytes, so that cutting it in half
  // still leaves pixel data.
  const TBytes Rle = Convert(Picture(40, 30, 40), "-type palette -compress RLE BMP3:OUT");
  ASSERT_GT(Rle.size(), 1200u);
  const TBytes Info24 = Convert(Picture(7, 5, 0), "-type truecolor BMP3:OUT");
  // A few KB claiming 17,000 x 17,000: palette and rows of RLE8 runs, or 24-bit rows.
  TBytes Rows;  // rows of 170 runs of 100 pixels, for 6 rows
  // Each row is 170 runs of 100 pixels (17,000, one full row) and then an end of line. That makes
  // 2,052 bytes and 6 of the 17,000 rows, with no end-of-bitmap code.
  for (int Row = 0; Row < 6; ++Row) {
    for (int Run = 0; Run < 170; ++Run) Rows.insert(Rows.end(), {100, 0});
    Rows.insert(Rows.end(), {0, 0});
  }
  const TBytes HugeRle = MakeBmp(17000, 17000, 8, 1, 4, Rows);
  // 2,000 bytes fall well short of a single 51,000-byte row at 24 bits.
  const TBytes HugeRgb = MakeBmp(17000, 17000, 24, 0, 0, TBytes(2000, 0x80));
  struct TCase {
    const char* Name;
    TBytes File;
    uint64_t MaxPixels;
    TProblem Problem;
  } Cases[] = {
      {"RLE8 cut in the middle", imagefile_fixtures::Cut(Rle, Rle.size() / 2), 1000000, TProblem::Truncated},
      {"24-bit missing its last byte", imagefile_fixtures::Cut(Info24, Info24.size() - 1), 1000000, TProblem::Truncated},
      {"RLE8 claiming 17,000 x 17,000 over a limit of 100 million", HugeRle, 100000000, TProblem::TooManyPixels},
      {"RLE8 claiming 17,000 x 17,000 under the limit", HugeRle, 300000000, TProblem::Truncated},
      {"24-bit claiming 17,000 x 17,000 under the limit", HugeRgb, 300000000, TProblem::Truncated},
  };
  // 17,000 x 17,000 is 289,000,000 pixels: above the 100 million limit, so TooManyPixels, and
  // below 300 million, so the missing data is found instead. In every case, capacity 0 shows the
  // refusal came before the pixel buffer was allocated.
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    for (int Run = 0; Run < 2; ++Run) {
      TSourceInfo Info;
      TPixelBuffer Pixels;
      TCodecResult Result;
      EXPECT_EQ(CaptureStderr([&] { Result = DecodeBmp(Case.File.data(), Case.File.size(), Case.MaxPixels, Info, Pixels); }), "");
      EXPECT_EQ(Result.Problem, Case.Problem) << testing::PrintToString(Result);
      EXPECT_EQ(Pixels.Bytes.capacity(), 0u);
    }
  }
}

// A width of 7 gives 21-byte Bgr rows padded to 24. The buffer is zeroed first, so the padding is
// known and Back.Bytes can be compared whole. Encoding twice must give identical files. The header
// is V5 (124) when alpha or ICC needs it, otherwise 40. Alpha gives 32-bit bit fields, and no
// alpha gives plain 24-bit.
TEST(CodecBmp, WrittenFilesReadBackAndImageMagickAgrees) {
  const std::vector<uint8_t> Profile(300, 0x42);
  for (bool Alpha : {false, true})
    for (bool WithIcc : {false, true}) {
      SCOPED_TRACE(testing::Message() << (Alpha ? "Bgra" : "Bgr") << (WithIcc ? " with ICC" : ""));
      const TPicture Source = Picture(7, 5, 0, Alpha);  // 7 pixels: 24-bit rows padded
      TPixelBuffer Pixels;
      Pixels.Reset(Source.Width, Source.Height, Alpha ? TPixelLayout::Bgra : TPixelLayout::Bgr);
      std::fill(Pixels.Bytes.begin(), Pixels.Bytes.end(), uint8_t(0));
      for (uint32_t Y = 0; Y < Source.Height; ++Y)
        for (uint32_t X = 0; X < Source.Width; ++X) {
          const std::vector<int> C = Source.Bgra(X, Y);
          std::copy(C.begin(), C.end(), Pixels.Row(Y) + X * Pixels.Channels());
        }
      TEncodeSettings Settings;
      Settings.Format = TImageFormat::Bmp;
      Settings.Icc = WithIcc ? &Profile : nullptr;
      std::vector<uint8_t> File, Again;
      ASSERT_TRUE(EncodeBmp(Pixels, Settings, File).Ok());
      ASSERT_TRUE(EncodeBmp(Pixels, Settings, Again).Ok());
      EXPECT_EQ(File, Again);
      EXPECT_EQ(LoadLE32(File.data() + 14), Alpha || WithIcc ? 124u : 40u);
      EXPECT_EQ(LoadLE16(File.data() + 28), Alpha ? 32 : 24);
      EXPECT_EQ(LoadLE32(File.data() + 30), Alpha ? 3u : 0u);

      TSourceInfo Info;
      TPixelBuffer Back;
      ASSERT_TRUE(DecodeBmp(File.data(), File.size(), 1000, Info, Back).Ok());
      EXPECT_EQ(Back.Bytes, Pixels.Bytes);
      EXPECT_EQ(Info.Alpha, Alpha);
      EXPECT_EQ(Info.Icc, WithIcc ? Profile : std::vector<uint8_t>());

      // ImageMagick reads the same pixels (and the alpha) back.
      TScratchDir Dir;
      WriteFileBytes(Dir.Path("ours.bmp"), File);
      // Raw 8-bit RGB or RGBA from ImageMagick is top-down and unpadded in R, G, B order, so it
      // matches Source.Samples byte for byte.
      ASSERT_TRUE(RunTool("convert " + Dir.Path("ours.bmp") + " -depth 8 " + (Alpha ? "RGBA:" : "RGB:") + Dir.Path("raw")));
      EXPECT_EQ(ReadFileBytes(Dir.Path("raw")), Source.Samples);
    }
}

}  // namespace
