// The Windows build's codec layer on Windows' own codecs (GDI+): every PNG pixel kind to Bgr or Bgra
// with the right values, alpha kept only where a pixel is translucent, orientation and frames
// reported with the pixels as stored, the pixel limit before decoding, WebP refused, CMYK and grey
// JPEGs in the right colours, encoding the same bytes as GDI+ saving the decoded image and the same
// bytes every time, and the stream in memory GDI+ reads from and writes into.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imagefile/JpegMetadata.h"
#include "imagefile/codec/ByteStream_win.h"
#include "imagefile/codec/Codec.h"
#include "tests/stamp/imagefile_fixtures.h"
#include "watermark/GdiPlusFlat.h"

namespace imagefile {
inline void PrintTo(const TCodecResult& Result, std::ostream* Out) {
  *Out << ProblemText(Result.Problem) << (Result.Detail.empty() ? "" : ": ") << Result.Detail;
}
}  // namespace imagefile

namespace {

using namespace imagefile;
using imagefile_fixtures::Append;
using imagefile_fixtures::TBytes;

constexpr uint64_t NoLimit = 300'000'000;
constexpr uint32_t Width = 5, Height = 3;  // odd: a Bgr row has padding

using TRgba = std::array<int, 4>;

// GDI+ is started once for the tests of this file, as the programs start it.
class GdiplusCodec : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gdip::GdiplusStartupInput Input;
    ASSERT_EQ(gdip::GdiplusStartup(&Token, &Input, nullptr), gdip::Ok);
  }
  static void TearDownTestSuite() { gdip::GdiplusShutdown(Token); }
  static inline ULONG_PTR Token = 0;
};

// A decoded pixel as R, G, B, A (A 255 in a Bgr buffer).
TRgba PixelOf(const TPixelBuffer& Pixels, uint32_t X, uint32_t Y) {
  const uint8_t* P = Pixels.Row(Y) + X * Pixels.Channels();
  return {P[2], P[1], P[0], Pixels.Layout == TPixelLayout::Bgra ? P[3] : 255};
}

bool PaddingIsZero(const TPixelBuffer& Pixels) {
  for (uint32_t Y = 0; Y < Pixels.Height; ++Y)
    for (size_t I = Pixels.Width * Pixels.Channels(); I < Pixels.Stride; ++I)
      if (Pixels.Row(Y)[I]) return false;
  return true;
}

TCodecResult Decode(const TBytes& File, TSourceInfo& Info, TPixelBuffer& Pixels, uint64_t MaxPixels = NoLimit) {
  return DecodeImage(File.data(), File.size(), MaxPixels, Info, Pixels);
}

// The test picture: which of four colours each pixel takes (two for a 1-bit image).
int IndexAt(uint32_t X, uint32_t Y, int Colours) { return int(X + 2 * Y) % Colours; }

// PNG colour types.
enum : uint8_t { PngGrey = 0, PngRgb = 2, PngPalette = 3, PngGreyAlpha = 4, PngRgba = 6 };

struct TPngKind {
  const char* Name;
  uint8_t ColourType;
  uint8_t Depth;
  bool Translucent;   // the picture has translucent pixels (alpha channel or tRNS)
  TColourModel Model;
  uint8_t Bits;       // what the decoder reports of the source
};

void PrintTo(const TPngKind& Kind, std::ostream* Out) { *Out << Kind.Name; }

// The picture's colours in a kind: grey levels that every depth holds exactly, translucent only
// where the kind can be.
TRgba ColourOf(const TPngKind& Kind, int Index) {
  static const TRgba Colours[] = {{200, 30, 40, 255}, {10, 220, 90, 255}, {60, 70, 250, 128}, {255, 255, 255, 0}};
  static const int Greys[] = {0, 255, 85, 170};
  const bool Grey = !(Kind.ColourType & 2);
  TRgba Colour = Grey ? TRgba{Greys[Index], Greys[Index], Greys[Index], Colours[Index][3]} : Colours[Index];
  if (!Kind.Translucent) Colour[3] = 255;
  return Colour;
}

int ColoursOf(const TPngKind& Kind) { return Kind.Depth == 1 ? 2 : 4; }

uint32_t Adler32(const TBytes& Data) {
  uint32_t A = 1, B = 0;
  for (uint8_t Byte : Data) {
    A = (A + Byte) % 65521;
    B = (B + A) % 65521;
  }
  return B << 16 | A;
}

// Rows (filter byte included) as a zlib stream of stored blocks.
TBytes StoredZlib(const TBytes& Raw) {
  TBytes Out{0x78, 0x01};
  size_t Done = 0;
  do {
    const size_t Count = std::min<size_t>(Raw.size() - Done, 65535);
    const bool Last = Done + Count == Raw.size();
    Out.push_back(Last);
    Append(Out, {uint8_t(Count), uint8_t(Count >> 8), uint8_t(~Count), uint8_t(~Count >> 8)});
    Out.insert(Out.end(), Raw.begin() + long(Done), Raw.begin() + long(Done + Count));
    Done += Count;
  } while (Done < Raw.size());
  const uint32_t Sum = Adler32(Raw);
  Append(Out, {uint8_t(Sum >> 24), uint8_t(Sum >> 16), uint8_t(Sum >> 8), uint8_t(Sum)});
  return Out;
}

// The test picture as a PNG of the kind.
TBytes MakePictureAsPng(const TPngKind& Kind) {
  const int Colours = ColoursOf(Kind);
  const int Max = (1 << Kind.Depth) - 1;
  TBytes Raw;
  for (uint32_t Y = 0; Y < Height; ++Y) {
    Raw.push_back(0);  // no filter
    std::vector<int> Samples;
    for (uint32_t X = 0; X < Width; ++X) {
      const int Index = IndexAt(X, Y, Colours);
      const TRgba C = ColourOf(Kind, Index);
      switch (Kind.ColourType) {
        case PngGrey: Samples.push_back(C[0] * Max / 255); break;
        case PngGreyAlpha: Samples.insert(Samples.end(), {C[0] * Max / 255, C[3] * Max / 255}); break;
        case PngRgb: Samples.insert(Samples.end(), {C[0] * Max / 255, C[1] * Max / 255, C[2] * Max / 255}); break;
        case PngRgba: for (int V : C) Samples.push_back(V * Max / 255); break;
        case PngPalette: Samples.push_back(Index); break;
      }
    }
    if (Kind.Depth == 16) {
      for (int V : Samples) Append(Raw, {uint8_t(V >> 8), uint8_t(V)});
    } else {
      // Samples packed from the high bits of each byte down.
      const size_t RowBytes = (Samples.size() * Kind.Depth + 7) / 8;
      TBytes Row(RowBytes, 0);
      for (size_t I = 0; I < Samples.size(); ++I) {
        const size_t Bit = I * Kind.Depth;
        Row[Bit / 8] |= uint8_t(Samples[I] << (8 - Kind.Depth - Bit % 8));
      }
      Append(Raw, Row);
    }
  }
  TBytes Png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Append(Png, imagefile_fixtures::PngHeader(Width, Height, Kind.Depth, Kind.ColourType));
  if (Kind.ColourType == PngPalette) {
    TBytes Palette, Alphas;
    for (int I = 0; I < Colours; ++I) {
      const TRgba C = ColourOf(Kind, I);
      Append(Palette, {uint8_t(C[0]), uint8_t(C[1]), uint8_t(C[2])});
      Alphas.push_back(uint8_t(C[3]));
    }
    Append(Png, imagefile_fixtures::PngChunk("PLTE", Palette));
    if (Kind.Translucent) Append(Png, imagefile_fixtures::PngChunk("tRNS", Alphas));
  }
  Append(Png, imagefile_fixtures::PngChunk("IDAT", StoredZlib(Raw)));
  Append(Png, imagefile_fixtures::PngChunk("IEND", {}));
  return Png;
}

class GdiplusCodecPng : public GdiplusCodec, public ::testing::WithParamInterface<TPngKind> {};

TEST_P(GdiplusCodecPng, DecodesEveryPixelToEightBitsWithAlphaOnlyWhereTranslucent) {
  const TPngKind& Kind = GetParam();
  TSourceInfo Info;
  TPixelBuffer Pixels;
  ASSERT_TRUE(Decode(MakePictureAsPng(Kind), Info, Pixels).Ok());
  EXPECT_EQ(Info.Format, TImageFormat::Png);
  EXPECT_EQ(Info.Width, Width);
  EXPECT_EQ(Info.Height, Height);
  EXPECT_EQ(Info.Model, Kind.Model);
  EXPECT_EQ(Info.BitsPerChannel, Kind.Bits);
  EXPECT_EQ(Info.Frames, 1u);
  EXPECT_EQ(Info.Alpha, Kind.Translucent);
  ASSERT_EQ(Pixels.Layout, Kind.Translucent ? TPixelLayout::Bgra : TPixelLayout::Bgr);
  ASSERT_EQ(Pixels.Width, Width);
  ASSERT_EQ(Pixels.Height, Height);
  EXPECT_EQ(Pixels.Stride, TPixelBuffer::StrideFor(Width, Pixels.Layout));
  EXPECT_TRUE(PaddingIsZero(Pixels));
  for (uint32_t Y = 0; Y < Height; ++Y)
    for (uint32_t X = 0; X < Width; ++X) {
      const TRgba Expected = ColourOf(Kind, IndexAt(X, Y, ColoursOf(Kind)));
      const TRgba Got = PixelOf(Pixels, X, Y);
      // A pixel with no coverage has no colour to keep.
      if (Expected[3] == 0) {
        EXPECT_EQ(Got[3], 0) << X << "," << Y;
      } else {
        EXPECT_EQ(Got, Expected) << X << "," << Y;
      }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, GdiplusCodecPng,
    ::testing::Values(TPngKind{"Rgb8", PngRgb, 8, false, TColourModel::Rgb, 8},
                      TPngKind{"Rgba8", PngRgba, 8, true, TColourModel::Rgb, 8},
                      TPngKind{"Rgba8Opaque", PngRgba, 8, false, TColourModel::Rgb, 8},
                      TPngKind{"Rgb16", PngRgb, 16, false, TColourModel::Rgb, 16},
                      TPngKind{"Rgba16", PngRgba, 16, true, TColourModel::Rgb, 16},
                      TPngKind{"Grey8", PngGrey, 8, false, TColourModel::Grey, 8},
                      TPngKind{"Grey4", PngGrey, 4, false, TColourModel::Grey, 4},
                      TPngKind{"Grey16", PngGrey, 16, false, TColourModel::Grey, 16},
                      TPngKind{"GreyAlpha8", PngGreyAlpha, 8, true, TColourModel::Grey, 8},
                      TPngKind{"Palette8", PngPalette, 8, false, TColourModel::Palette, 8},
                      TPngKind{"Palette8Trns", PngPalette, 8, true, TColourModel::Palette, 8},
                      TPngKind{"Palette4Trns", PngPalette, 4, true, TColourModel::Palette, 8},
                      TPngKind{"Palette1", PngPalette, 1, false, TColourModel::Palette, 8}),
    [](const ::testing::TestParamInfo<TPngKind>& Case) { return std::string(Case.param.Name); });

// A grey TIFF of the test size with every pixel its own level, its Orientation tag as given (0: none).
TBytes MakeGreyTiff(int Orientation, int Pages = 1) {
  TBytes Tiff = imagefile_fixtures::MakeTiff(false, Width, Height, Orientation, Pages);
  // The one strip every page shares is the file's tail.
  for (uint32_t I = 0; I < Width * Height; ++I) Tiff[Tiff.size() - Width * Height + I] = uint8_t(10 + I * 16);
  return Tiff;
}

class GdiplusCodecOrientation : public GdiplusCodec, public ::testing::WithParamInterface<int> {};

// Windows' GDI+ (and Wine's) hand a TIFF's pixels over as stored: the tag is reported for the
// caller to apply, once.
TEST_P(GdiplusCodecOrientation, ReportsTheTiffTagWithThePixelsAsStored) {
  const int Tag = GetParam();
  TSourceInfo Info;
  TPixelBuffer Pixels;
  ASSERT_TRUE(Decode(MakeGreyTiff(Tag), Info, Pixels).Ok());
  EXPECT_EQ(Info.Format, TImageFormat::Tiff);
  EXPECT_EQ(Info.Orientation, Tag ? Tag : 1);
  EXPECT_EQ(Info.Model, TColourModel::Grey);
  ASSERT_EQ(Pixels.Width, Width);
  ASSERT_EQ(Pixels.Height, Height);
  for (uint32_t Y = 0; Y < Height; ++Y)
    for (uint32_t X = 0; X < Width; ++X) {
      const int Level = 10 + int(Y * Width + X) * 16;
      EXPECT_EQ(PixelOf(Pixels, X, Y), (TRgba{Level, Level, Level, 255})) << X << "," << Y;
    }
}

INSTANTIATE_TEST_SUITE_P(Tags, GdiplusCodecOrientation, ::testing::Values(0, 1, 3, 6, 8));

// A JPEG's EXIF orientation likewise: the pixels are those of the same JPEG without the tag.
TEST_F(GdiplusCodec, ReportsTheJpegExifOrientationWithThePixelsAsStored) {
  TPixelBuffer Picture;
  Picture.Reset(16, 8, TPixelLayout::Bgr);
  for (size_t I = 0; I < Picture.Bytes.size(); ++I) Picture.Bytes[I] = uint8_t(I * 7);
  TEncodeSettings Settings;
  Settings.Format = TImageFormat::Jpeg;
  std::vector<uint8_t> Plain;
  ASSERT_TRUE(EncodeImage(Picture, Settings, Plain).Ok());
  TSourceInfo PlainInfo;
  TPixelBuffer Stored;
  ASSERT_TRUE(DecodeImage(Plain.data(), Plain.size(), NoLimit, PlainInfo, Stored).Ok());
  EXPECT_EQ(PlainInfo.Orientation, 1);
  for (const int Tag : {1, 3, 6, 8}) {
    imagefile_fixtures::TExifSpec Exif;
    Exif.Orientation = Tag;
    TJpegMetadata Metadata;
    Metadata.Segments.push_back(imagefile_fixtures::ExifSegment(imagefile_fixtures::MakeExif(Exif).Tiff));
    std::vector<uint8_t> Tagged;
    ASSERT_TRUE(SpliceJpegMetadata(Plain, Metadata, Tagged));
    TSourceInfo Info;
    TPixelBuffer Pixels;
    ASSERT_TRUE(DecodeImage(Tagged.data(), Tagged.size(), NoLimit, Info, Pixels).Ok()) << Tag;
    EXPECT_EQ(Info.Orientation, Tag);
    EXPECT_EQ(Pixels.Width, Stored.Width) << Tag;
    EXPECT_EQ(Pixels.Height, Stored.Height) << Tag;
    EXPECT_TRUE(Pixels.Bytes == Stored.Bytes) << Tag;
  }
}

TEST_F(GdiplusCodec, ReportsTheFramesAndDecodesTheFirst) {
  struct TCase {
    const char* Name;
    TBytes File;
    uint32_t Frames;
  };
  const TCase Cases[] = {
      {"one-page TIFF", MakeGreyTiff(0, 1), 1},
      {"three-page TIFF", MakeGreyTiff(0, 3), 3},
      {"one-frame GIF", imagefile_fixtures::MakeGif(1, 1, {{1, 1}}), 1},
      {"two-frame GIF", imagefile_fixtures::MakeGif(1, 1, {{1, 1}, {1, 1}}), 2},
  };
  for (const TCase& Case : Cases) {
    TSourceInfo Info;
    TPixelBuffer Pixels;
    ASSERT_TRUE(Decode(Case.File, Info, Pixels).Ok()) << Case.Name;
    EXPECT_EQ(Info.Frames, Case.Frames) << Case.Name;
    EXPECT_EQ(Pixels.Width * Pixels.Height, Info.Width * Info.Height) << Case.Name;
  }
}

TEST_F(GdiplusCodec, RefusesMorePixelsThanTheLimitBeforeDecoding) {
  const TBytes Picture = MakePictureAsPng({"Rgb8", PngRgb, 8, false, TColourModel::Rgb, 8});
  struct TCase {
    const char* Name;
    TBytes File;
    uint64_t MaxPixels;
    TProblem Expected;
  };
  const TCase Cases[] = {
      {"at the limit", Picture, Width * Height, TProblem::None},
      {"one pixel over", Picture, Width * Height - 1, TProblem::TooManyPixels},
      // A header that claims 20,000 x 20,000 over data for none: refused for its claim, never
      // decoded (GDI+ would call it corrupt, or allocate for it).
      {"a claim alone", imagefile_fixtures::MakePng(20000, 20000), NoLimit, TProblem::TooManyPixels},
      {"a TIFF's claim", imagefile_fixtures::MakeTiff(false, 20000, 20000), 1000, TProblem::TooManyPixels},
  };
  for (const TCase& Case : Cases) {
    TSourceInfo Info;
    TPixelBuffer Pixels;
    EXPECT_EQ(Decode(Case.File, Info, Pixels, Case.MaxPixels).Problem, Case.Expected) << Case.Name;
    if (Case.Expected != TProblem::None) {
      EXPECT_TRUE(Pixels.Bytes.empty()) << Case.Name;
    }
  }
}

TEST_F(GdiplusCodec, WebpIsUnsupportedBothWays) {
  const TBytes Webp = imagefile_fixtures::MakeWebp({});
  TSourceInfo Info;
  TPixelBuffer Pixels;
  EXPECT_EQ(Decode(Webp, Info, Pixels).Problem, TProblem::Unsupported);
  EXPECT_EQ(Info.Format, TImageFormat::WebP);

  Pixels.Reset(Width, Height, TPixelLayout::Bgr);
  TEncodeSettings Settings;
  Settings.Format = TImageFormat::WebP;
  std::vector<uint8_t> Out{1, 2, 3};
  EXPECT_EQ(EncodeImage(Pixels, Settings, Out).Problem, TProblem::Unsupported);
  EXPECT_TRUE(Out.empty());
}

// A buffer of the test picture in Layout, translucent in Bgra.
TPixelBuffer PictureBuffer(TPixelLayout Layout) {
  const TPngKind Kind{"", PngRgba, 8, Layout == TPixelLayout::Bgra, TColourModel::Rgb, 8};
  TPixelBuffer Pixels;
  Pixels.Reset(Width, Height, Layout);
  std::fill(Pixels.Bytes.begin(), Pixels.Bytes.end(), 0);
  for (uint32_t Y = 0; Y < Height; ++Y)
    for (uint32_t X = 0; X < Width; ++X) {
      const TRgba C = ColourOf(Kind, IndexAt(X, Y, 4));
      uint8_t* P = Pixels.Row(Y) + X * Pixels.Channels();
      P[0] = uint8_t(C[2]);
      P[1] = uint8_t(C[1]);
      P[2] = uint8_t(C[0]);
      if (Layout == TPixelLayout::Bgra) P[3] = uint8_t(C[3]);
    }
  return Pixels;
}

TEST_F(GdiplusCodec, LosslessFormatsReadBackWhatWasWritten) {
  struct TCase {
    TImageFormat Format;
    TPixelLayout Layout;
  };
  const TCase Cases[] = {{TImageFormat::Png, TPixelLayout::Bgr}, {TImageFormat::Png, TPixelLayout::Bgra},
                         {TImageFormat::Tiff, TPixelLayout::Bgr}, {TImageFormat::Tiff, TPixelLayout::Bgra},
                         {TImageFormat::Bmp, TPixelLayout::Bgr}};
  for (const TCase& Case : Cases) {
    const std::string Name = std::string(FormatName(Case.Format)) + (Case.Layout == TPixelLayout::Bgra ? " Bgra" : " Bgr");
    const TPixelBuffer Written = PictureBuffer(Case.Layout);
    TEncodeSettings Settings;
    Settings.Format = Case.Format;
    std::vector<uint8_t> File;
    ASSERT_TRUE(EncodeImage(Written, Settings, File).Ok()) << Name;
    TSourceInfo Info;
    TPixelBuffer Read;
    ASSERT_TRUE(DecodeImage(File.data(), File.size(), NoLimit, Info, Read).Ok()) << Name;
    EXPECT_EQ(Info.Format, Case.Format) << Name;
    ASSERT_EQ(Read.Layout, Case.Layout) << Name;
    ASSERT_EQ(Read.Width, Width) << Name;
    ASSERT_EQ(Read.Height, Height) << Name;
    for (uint32_t Y = 0; Y < Height; ++Y)
      for (uint32_t X = 0; X < Width; ++X)
        if (PixelOf(Written, X, Y)[3] != 0) {
          EXPECT_EQ(PixelOf(Read, X, Y), PixelOf(Written, X, Y)) << Name << " " << X << "," << Y;
        }
  }
}

TEST_F(GdiplusCodec, JpegReadsBackWithinItsLoss) {
  TPixelBuffer Written;
  Written.Reset(16, 16, TPixelLayout::Bgr);
  for (uint32_t Y = 0; Y < 16; ++Y)
    for (uint32_t X = 0; X < 16; ++X) {
      uint8_t* P = Written.Row(Y) + X * 3;
      P[0] = 40, P[1] = uint8_t(100 + X * 4), P[2] = 200;
    }
  TEncodeSettings Settings;
  Settings.Format = TImageFormat::Jpeg;
  Settings.Quality = 95;
  std::vector<uint8_t> File;
  ASSERT_TRUE(EncodeImage(Written, Settings, File).Ok());
  TSourceInfo Info;
  TPixelBuffer Read;
  ASSERT_TRUE(DecodeImage(File.data(), File.size(), NoLimit, Info, Read).Ok());
  EXPECT_EQ(Info.Format, TImageFormat::Jpeg);
  EXPECT_EQ(Info.Model, TColourModel::Rgb);
  ASSERT_EQ(Read.Layout, TPixelLayout::Bgr);
  for (uint32_t Y = 0; Y < 16; ++Y)
    for (uint32_t X = 0; X < 16; ++X)
      for (int C = 0; C < 3; ++C) EXPECT_NEAR(Read.Row(Y)[X * 3 + C], Written.Row(Y)[X * 3 + C], 6) << X << "," << Y;
}

// What lumstamp.exe wrote before the codec layer: the file loaded by GDI+, its property items
// removed, saved by the same encoder (quality 90 for JPEG), here into a stream whose skipped bytes are 0.
std::vector<uint8_t> SavedByGdiplusItself(const std::vector<uint8_t>& File, TImageFormat Format) {
  const TByteStreamRef Source(TByteStream::ForReading(File.data(), File.size()));
  gdip::GpImage* Image = nullptr;
  if (gdip::GdipLoadImageFromStream(Source.Get(), &Image) != gdip::Ok) return {};
  UINT Count = 0;
  if (gdip::GdipGetPropertyCount(Image, &Count) == gdip::Ok && Count) {
    std::vector<PROPID> Ids(Count);
    gdip::GdipGetPropertyIdList(Image, Count, Ids.data());
    for (PROPID Id : Ids) gdip::GdipRemovePropertyItem(Image, Id);
  }
  UINT EncoderCount = 0, Size = 0;
  gdip::GdipGetImageEncodersSize(&EncoderCount, &Size);
  std::vector<uint64_t> Storage(Size / 8 + 1);
  auto* Encoders = reinterpret_cast<gdip::ImageCodecInfo*>(Storage.data());
  gdip::GdipGetImageEncoders(EncoderCount, Size, Encoders);
  const wchar_t* Mime = Format == TImageFormat::Jpeg ? L"image/jpeg"
                        : Format == TImageFormat::Png ? L"image/png"
                        : Format == TImageFormat::Bmp ? L"image/bmp"
                                                      : L"image/tiff";
  ULONG Quality = 90;
  gdip::EncoderParameters Parameters;
  Parameters.Count = 1;
  Parameters.Parameter[0].Guid = gdip::EncoderQuality;
  Parameters.Parameter[0].NumberOfValues = 1;
  Parameters.Parameter[0].Type = gdip::EncoderParameterValueTypeLong;
  Parameters.Parameter[0].Value = &Quality;
  const TByteStreamRef Target(TByteStream::ForWriting());
  std::vector<uint8_t> Out;
  for (UINT I = 0; I < EncoderCount; ++I)
    if (std::wstring(Encoders[I].MimeType) == Mime &&
        gdip::GdipSaveImageToStream(Image, Target.Get(), &Encoders[I].Clsid,
                                    Format == TImageFormat::Jpeg ? &Parameters : nullptr) == gdip::Ok)
      Out = Target->Bytes();
  gdip::GdipDisposeImage(Image);
  return Out;
}

TEST_F(GdiplusCodec, EncodesTheBytesGdiplusWritesForTheDecodedImage) {
  for (const TImageFormat Format : {TImageFormat::Jpeg, TImageFormat::Png, TImageFormat::Bmp, TImageFormat::Tiff}) {
    TEncodeSettings Settings;
    Settings.Format = Format;
    Settings.Quality = 90;
    std::vector<uint8_t> Source;
    ASSERT_TRUE(EncodeImage(PictureBuffer(TPixelLayout::Bgr), Settings, Source).Ok()) << FormatName(Format);
    TSourceInfo Info;
    TPixelBuffer Pixels;
    ASSERT_TRUE(DecodeImage(Source.data(), Source.size(), NoLimit, Info, Pixels).Ok()) << FormatName(Format);
    std::vector<uint8_t> Ours;
    ASSERT_TRUE(EncodeImage(Pixels, Settings, Ours).Ok()) << FormatName(Format);
    const std::vector<uint8_t> Theirs = SavedByGdiplusItself(Source, Format);
    ASSERT_FALSE(Theirs.empty()) << FormatName(Format);
    EXPECT_TRUE(Ours == Theirs) << FormatName(Format) << ": " << Ours.size() << " bytes against " << Theirs.size();
  }
}

// Fills freed memory (where streams in memory grow) with a pattern, so that a byte an encoder skips
// over without writing shows.
void DirtyFreedMemory() {
  std::vector<HGLOBAL> Blocks;
  for (size_t Size = 8; Size <= 4096; Size += 8) {
    HGLOBAL Block = GlobalAlloc(GMEM_MOVEABLE, Size);
    std::fill_n(static_cast<uint8_t*>(GlobalLock(Block)), Size, uint8_t(0xA5));
    GlobalUnlock(Block);
    Blocks.push_back(Block);
  }
  for (HGLOBAL Block : Blocks) GlobalFree(Block);
}

TEST_F(GdiplusCodec, EncodesTheSameBytesEveryTime) {
  for (const TPixelLayout Layout : {TPixelLayout::Bgr, TPixelLayout::Bgra})
    for (const TImageFormat Format : {TImageFormat::Jpeg, TImageFormat::Png, TImageFormat::Bmp, TImageFormat::Tiff}) {
      TEncodeSettings Settings;
      Settings.Format = Format;
      const TPixelBuffer Pixels = PictureBuffer(Layout);
      std::vector<uint8_t> First, Again;
      ASSERT_TRUE(EncodeImage(Pixels, Settings, First).Ok()) << FormatName(Format);
      for (int Run = 0; Run < 5; ++Run) {
        DirtyFreedMemory();
        ASSERT_TRUE(EncodeImage(Pixels, Settings, Again).Ok()) << FormatName(Format);
        EXPECT_TRUE(Again == First) << FormatName(Format) << (Layout == TPixelLayout::Bgra ? " Bgra" : " Bgr")
                                    << ", run " << Run;
      }
    }
}

// The stream GDI+ encodes into: a byte skipped over by a seek past the end reads 0 (a stream on an
// HGLOBAL leaves it as the memory was, which made a TIFF's padding byte differ from run to run).
TEST(ByteStream, WritesZerosWhereASeekLeftAGap) {
  const TByteStreamRef Stream(TByteStream::ForWriting());
  const uint8_t Head[] = {1, 2, 3}, Tail[] = {9};
  ULONG Done = 0;
  ASSERT_EQ(Stream->Write(Head, 3, &Done), S_OK);
  EXPECT_EQ(Done, 3u);
  LARGE_INTEGER To{};
  To.QuadPart = 10;
  ASSERT_EQ(Stream->Seek(To, STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(Stream->Write(Tail, 1, &Done), S_OK);
  EXPECT_EQ(Stream->Bytes(), (std::vector<uint8_t>{1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 9}));
  STATSTG Stat{};
  ASSERT_EQ(Stream->Stat(&Stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(Stat.cbSize.QuadPart, 11u);
  // Overwriting inside keeps the size; reading back from the start gives what was written.
  To.QuadPart = 1;
  ASSERT_EQ(Stream->Seek(To, STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(Stream->Write(Tail, 1, &Done), S_OK);
  To.QuadPart = 0;
  ASSERT_EQ(Stream->Seek(To, STREAM_SEEK_SET, nullptr), S_OK);
  uint8_t Back[16] = {};
  EXPECT_EQ(Stream->Read(Back, sizeof(Back), &Done), S_FALSE);  // fewer than asked: the end
  EXPECT_EQ(std::vector<uint8_t>(Back, Back + Done), (std::vector<uint8_t>{1, 9, 3, 0, 0, 0, 0, 0, 0, 0, 9}));
}

TEST(ByteStream, ReadsTheCallersBytesAndClonesKeepTheirOwnPosition) {
  const std::vector<uint8_t> Data{10, 20, 30, 40, 50};
  const TByteStreamRef Stream(TByteStream::ForReading(Data.data(), Data.size()));
  uint8_t Got[2] = {};
  ULONG Done = 0;
  ASSERT_EQ(Stream->Read(Got, 2, &Done), S_OK);
  EXPECT_EQ(std::vector<uint8_t>(Got, Got + 2), (std::vector<uint8_t>{10, 20}));
  IStream* Clone = nullptr;
  ASSERT_EQ(Stream->Clone(&Clone), S_OK);
  LARGE_INTEGER Back{};
  Back.QuadPart = -1;
  ULARGE_INTEGER Position{};
  ASSERT_EQ(Stream->Seek(Back, STREAM_SEEK_END, &Position), S_OK);
  EXPECT_EQ(Position.QuadPart, 4u);
  ASSERT_EQ(Clone->Read(Got, 2, &Done), S_OK);
  EXPECT_EQ(std::vector<uint8_t>(Got, Got + 2), (std::vector<uint8_t>{30, 40}));
  Clone->Release();
  ASSERT_EQ(Stream->Read(Got, 2, &Done), S_FALSE);
  EXPECT_EQ(Done, 1u);
  EXPECT_EQ(Got[0], 50);
  EXPECT_NE(Stream->Write(Got, 1, &Done), S_OK);  // reading only
  Back.QuadPart = -10;
  EXPECT_NE(Stream->Seek(Back, STREAM_SEEK_CUR, nullptr), S_OK);
}

#ifdef LUMENO_CODEC_FIXTURES

std::vector<uint8_t> ReadFixture(const char* Name) {
  std::vector<uint8_t> Data;
  if (FILE* File = std::fopen((std::string(LUMENO_CODEC_FIXTURES) + "/" + Name).c_str(), "rb")) {
    for (int C; (C = std::fgetc(File)) != EOF;) Data.push_back(uint8_t(C));
    std::fclose(File);
  }
  return Data;
}

// A navy-to-orange gradient as ImageMagick writes it: as a PNG, a CMYK JPEG (Adobe's inverted YCCK)
// and a CMYK TIFF, which decode to the PNG's colours (within JPEG's loss), red and blue in place; and
// as a grey PNG and a grey JPEG.
TEST_F(GdiplusCodec, CmykAndGreyJpegsDecodeToTheSourcesColours) {
  struct TCase {
    const char* Name;
    const char* Png;
    TColourModel Model;
  };
  for (const TCase& Case : {TCase{"cmyk.jpg", "gradient.png", TColourModel::Cmyk},
                            TCase{"cmyk.tif", "gradient.png", TColourModel::Cmyk},
                            TCase{"grey.jpg", "grey.png", TColourModel::Grey}}) {
    TSourceInfo SourceInfo, Info;
    TPixelBuffer Source, Pixels;
    ASSERT_TRUE(Decode(ReadFixture(Case.Png), SourceInfo, Source).Ok()) << Case.Png;
    ASSERT_TRUE(Decode(ReadFixture(Case.Name), Info, Pixels).Ok()) << Case.Name;
    EXPECT_EQ(Info.Model, Case.Model) << Case.Name;
    ASSERT_EQ(Pixels.Layout, TPixelLayout::Bgr) << Case.Name;
    ASSERT_EQ(Pixels.Width, Source.Width) << Case.Name;
    ASSERT_EQ(Pixels.Height, Source.Height) << Case.Name;
    for (uint32_t Y = 0; Y < Source.Height; ++Y)
      for (uint32_t X = 0; X < Source.Width; ++X) {
        const TRgba Want = PixelOf(Source, X, Y), Got = PixelOf(Pixels, X, Y);
        for (int C = 0; C < 3; ++C) EXPECT_NEAR(Got[C], Want[C], 4) << Case.Name << " " << X << "," << Y;
      }
  }
}

#endif

}  // namespace
