// The JPEG codec on libjpeg-turbo: each colour model decoded to the right Bgr (CMYK and YCCK through
// their profile or the plain formula, Adobe's inverted samples included), the pixel limit before any
// buffer, cut and broken files refused in silence, and the encoder's output read back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "imagefile/Bytes.h"
#include "imagefile/JpegReader.h"
#include "imagefile/codec/Formats.h"
#include "tests/stamp/codec_support.h"
#include "tests/stamp/imagefile_fixtures.h"

using namespace imagefile;
using namespace imagefile_fixtures;

namespace {

constexpr uint64_t DefaultLimit = 300'000'000;
const char* const GhostscriptIcc = "/usr/share/color/icc/ghostscript/";

TBytes ReadProfile(const char* Name) {
  std::ifstream In(std::string(GhostscriptIcc) + Name, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// A JPEG written by libjpeg itself, in any colour space it can store (CMYK and YCCK included, with or
// without Adobe's APP14 marker), with an ICC profile and an EXIF segment when given.
struct TJpegFixture {
  uint32_t Width = 64, Height = 48;
  int Components = 3;
  J_COLOR_SPACE Input = JCS_RGB;  // of Samples
  J_COLOR_SPACE Stored = JCS_YCbCr;
  bool Adobe = false;
  bool Subsampled = true;  // YCbCr 4:2:0, else 4:4:4
  bool Progressive = false;
  int Quality = 95;
  TBytes Icc, Exif;  // Exif: the APP1 payload
  TBytes App2;       // a raw APP2 payload
  TBytes Samples;    // Width x Height x Components, rows top to bottom
};

TBytes WriteJpeg(const TJpegFixture& F) {
  jpeg_compress_struct C{};
  jpeg_error_mgr Errors{};
  C.err = jpeg_std_error(&Errors);
  jpeg_create_compress(&C);
  unsigned char* Buffer = nullptr;
  unsigned long Size = 0;
  jpeg_mem_dest(&C, &Buffer, &Size);
  C.image_width = F.Width;
  C.image_height = F.Height;
  C.input_components = F.Components;
  C.in_color_space = F.Input;
  jpeg_set_defaults(&C);
  jpeg_set_colorspace(&C, F.Stored);
  C.write_Adobe_marker = F.Adobe;
  jpeg_set_quality(&C, F.Quality, TRUE);
  if (!F.Subsampled) C.comp_info[0].h_samp_factor = C.comp_info[0].v_samp_factor = 1;
  if (F.Progressive) jpeg_simple_progression(&C);
  jpeg_start_compress(&C, TRUE);
  if (!F.Exif.empty()) jpeg_write_marker(&C, JPEG_APP0 + 1, F.Exif.data(), unsigned(F.Exif.size()));
  if (!F.Icc.empty()) jpeg_write_icc_profile(&C, F.Icc.data(), unsigned(F.Icc.size()));
  if (!F.App2.empty()) jpeg_write_marker(&C, JPEG_APP0 + 2, F.App2.data(), unsigned(F.App2.size()));
  while (C.next_scanline < C.image_height) {
    JSAMPROW Row = const_cast<JSAMPROW>(F.Samples.data() + size_t(C.next_scanline) * F.Width * F.Components);
    jpeg_write_scanlines(&C, &Row, 1);
  }
  jpeg_finish_compress(&C);
  TBytes Out(Buffer, Buffer + Size);
  jpeg_destroy_compress(&C);
  std::free(Buffer);
  return Out;
}

struct TRgb {
  int R, G, B;
};

// Navy on the left to orange on the right, the same down every column.
TRgb Gradient(uint32_t X, uint32_t Width) {
  const int T = int(X * 255 / (Width - 1));
  return {T, T * 165 / 255, 128 - T * 128 / 255};
}

TBytes RgbSamples(uint32_t Width, uint32_t Height) {
  TBytes Out;
  for (uint32_t Y = 0; Y < Height; ++Y)
    for (uint32_t X = 0; X < Width; ++X) {
      const TRgb P = Gradient(X, Width);
      Out.insert(Out.end(), {uint8_t(P.R), uint8_t(P.G), uint8_t(P.B)});
    }
  return Out;
}

// The naive separation (black first, then the inks), ink amounts 0..255; Adobe stores 255 - ink.
TBytes CmykSamples(uint32_t Width, uint32_t Height, bool Inverted) {
  TBytes Out;
  for (uint32_t Y = 0; Y < Height; ++Y)
    for (uint32_t X = 0; X < Width; ++X) {
      const TRgb P = Gradient(X, Width);
      const int K = 255 - std::max({P.R, P.G, P.B});
      const auto Ink = [K](int V) { return K == 255 ? 0 : (255 - V - K) * 255 / (255 - K); };
      for (const int V : {Ink(P.R), Ink(P.G), Ink(P.B), K}) Out.push_back(uint8_t(Inverted ? 255 - V : V));
    }
  return Out;
}

// The largest difference of any channel from Expected(X, Y), and that the row padding is zero.
int MaxDifference(const TPixelBuffer& Pixels, TRgb (*Expected)(uint32_t, uint32_t)) {
  int Worst = 0;
  for (uint32_t Y = 0; Y < Pixels.Height; ++Y) {
    const uint8_t* Row = Pixels.Row(Y);
    for (uint32_t X = 0; X < Pixels.Width; ++X) {
      const TRgb E = Expected(X, Pixels.Width);
      const uint8_t* P = Row + X * 3;
      Worst = std::max({Worst, std::abs(P[2] - E.R), std::abs(P[1] - E.G), std::abs(P[0] - E.B)});
    }
    for (size_t I = size_t(Pixels.Width) * 3; I < Pixels.Stride; ++I) EXPECT_EQ(Row[I], 0) << "padding of row " << Y;
  }
  return Worst;
}

TRgb PixelAt(const TPixelBuffer& Pixels, uint32_t X, uint32_t Y) {
  const uint8_t* P = Pixels.Row(Y) + X * 3;
  return {P[2], P[1], P[0]};
}

struct TDecoded {
  TCodecResult Result;
  TSourceInfo Info;
  TPixelBuffer Pixels;
  std::string Stderr;
};

TDecoded Decode(const TBytes& Data, uint64_t MaxPixels = DefaultLimit) {
  TDecoded D;
  D.Stderr = codec_support::CaptureStderr(
      [&] { D.Result = DecodeJpeg(Data.data(), Data.size(), MaxPixels, D.Info, D.Pixels); });
  return D;
}

TBytes RgbJpeg(bool Progressive = false) {
  TJpegFixture F;
  F.Samples = RgbSamples(F.Width, F.Height);
  F.Progressive = Progressive;
  return WriteJpeg(F);
}

// [SECTION] Colour models

TEST(CodecJpegDecode, EachColourModelGivesItsBgrPixels) {
  struct TCase {
    const char* Name;
    J_COLOR_SPACE Stored;
    bool Subsampled, Progressive;
    int Tolerance;
  };
  for (const TCase& Case : {TCase{"YCbCr 4:2:0", JCS_YCbCr, true, false, 8}, TCase{"YCbCr 4:4:4 progressive", JCS_YCbCr, false, true, 4},
                            TCase{"RGB", JCS_RGB, false, false, 4}}) {
    SCOPED_TRACE(Case.Name);
    TJpegFixture F;
    F.Stored = Case.Stored;
    F.Adobe = Case.Stored == JCS_RGB;  // the APP14 marker tells RGB from YCbCr
    F.Subsampled = Case.Subsampled;
    F.Progressive = Case.Progressive;
    F.Samples = RgbSamples(F.Width, F.Height);
    const TDecoded D = Decode(WriteJpeg(F));
    ASSERT_TRUE(D.Result.Ok()) << D.Result.Detail;
    EXPECT_EQ(D.Info.Model, TColourModel::Rgb);
    EXPECT_EQ(D.Info.Format, TImageFormat::Jpeg);
    EXPECT_EQ(D.Pixels.Layout, TPixelLayout::Bgr);
    EXPECT_EQ(D.Pixels.Width, 64u);
    EXPECT_EQ(D.Pixels.Height, 48u);
    EXPECT_TRUE(D.Info.Icc.empty());
    EXPECT_LE(MaxDifference(D.Pixels, Gradient), Case.Tolerance);
    EXPECT_EQ(D.Stderr, "");
  }
}

TEST(CodecJpegDecode, GreyWithAGreyProfileIsGreyBgrAndKeepsTheProfileAsStored) {
  const TBytes Profile = ReadProfile("sgray.icc");
  ASSERT_FALSE(Profile.empty());
  TJpegFixture F;
  F.Width = 63;  // a stride with padding
  F.Components = 1;
  F.Input = F.Stored = JCS_GRAYSCALE;
  F.Icc = Profile;
  for (uint32_t Y = 0; Y < F.Height; ++Y)
    for (uint32_t X = 0; X < F.Width; ++X) F.Samples.push_back(uint8_t(X * 4));
  const TDecoded D = Decode(WriteJpeg(F));
  ASSERT_TRUE(D.Result.Ok()) << D.Result.Detail;
  EXPECT_EQ(D.Info.Model, TColourModel::Grey);
  EXPECT_EQ(D.Info.Icc, Profile);
  EXPECT_LE(MaxDifference(D.Pixels, [](uint32_t X, uint32_t) { return TRgb{int(X * 4), int(X * 4), int(X * 4)}; }), 3);
}

// Stored as plain CMYK (no Adobe marker), as Adobe's inverted CMYK, and as Adobe's YCCK; with and
// without a CMYK profile. Navy must stay blue on the left (no red and blue swap) and orange orange.
TEST(CodecJpegDecode, CmykAndYcckTurnIntoSrgbThroughTheirProfileOrTheFormula) {
  const TBytes Profile = ReadProfile("default_cmyk.icc");
  ASSERT_FALSE(Profile.empty());
  struct TCase {
    const char* Name;
    J_COLOR_SPACE Stored;
    bool Adobe;
  };
  const TCase Cases[] = {{"CMYK", JCS_CMYK, false}, {"Adobe CMYK", JCS_CMYK, true}, {"Adobe YCCK", JCS_YCCK, true}};
  TPixelBuffer FirstWithProfile;
  for (const bool WithProfile : {false, true})
    for (const TCase& Case : Cases) {
      SCOPED_TRACE(std::string(Case.Name) + (WithProfile ? " with a profile" : " without a profile"));
      TJpegFixture F;
      F.Components = 4;
      F.Input = JCS_CMYK;
      F.Stored = Case.Stored;
      F.Adobe = Case.Adobe;
      F.Samples = CmykSamples(F.Width, F.Height, Case.Adobe);
      if (WithProfile) F.Icc = Profile;
      const TDecoded D = Decode(WriteJpeg(F));
      ASSERT_TRUE(D.Result.Ok()) << D.Result.Detail;
      EXPECT_EQ(D.Stderr, "");
      EXPECT_EQ(D.Info.Model, TColourModel::Cmyk);
      EXPECT_EQ(D.Info.Icc, F.Icc);
      EXPECT_EQ(D.Pixels.Layout, TPixelLayout::Bgr);
      const TRgb Left = PixelAt(D.Pixels, 0, 24), Right = PixelAt(D.Pixels, 63, 24);
      EXPECT_GT(Left.B, Left.R + 40) << Left.R << "," << Left.G << "," << Left.B;
      EXPECT_GT(Right.R, Right.B + 150) << Right.R << "," << Right.G << "," << Right.B;
      EXPECT_GT(Right.R, 200);
      if (!WithProfile) {
        // The formula gives back the colours the samples were separated from.
        EXPECT_LE(MaxDifference(D.Pixels, Gradient), 10);
      } else if (FirstWithProfile.Width == 0) {
        // The profile's colours are not the formula's: it was used.
        EXPECT_GT(MaxDifference(D.Pixels, Gradient), 20);
        FirstWithProfile = D.Pixels;
      } else {
        // The same inks, however stored, give the same colours through the profile.
        int Worst = 0;
        for (size_t I = 0; I < D.Pixels.Bytes.size(); ++I)
          Worst = std::max(Worst, std::abs(D.Pixels.Bytes[I] - FirstWithProfile.Bytes[I]));
        EXPECT_LE(Worst, 10);
      }
    }
}

// The CMYK JPEGs print shops deliver, as ImageMagick writes them (Adobe YCCK, inverted): a
// navy-to-orange gradient, top to bottom, stays navy at the top and orange at the bottom.
TEST(CodecJpegDecode, ImageMagicksCmykJpegKeepsItsColours) {
  char Pattern[] = "/tmp/codec_jpeg_XXXXXX";
  ASSERT_NE(mkdtemp(Pattern), nullptr);
  const std::string Dir = Pattern;
  for (const bool WithProfile : {false, true}) {
    SCOPED_TRACE(WithProfile ? "with a profile" : "without a profile");
    const std::string Path = Dir + (WithProfile ? "/profile.jpg" : "/plain.jpg");
    const std::string Command = "/usr/bin/convert -size 64x48 gradient:navy-orange -colorspace CMYK " +
                                std::string(WithProfile ? "-profile " + std::string(GhostscriptIcc) + "default_cmyk.icc " : "") +
                                "'" + Path + "'";
    ASSERT_EQ(std::system(Command.c_str()), 0) << Command;
    std::ifstream In(Path, std::ios::binary);
    const TBytes Data((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    const TDecoded D = Decode(Data);
    ASSERT_TRUE(D.Result.Ok()) << D.Result.Detail;
    EXPECT_EQ(D.Info.Model, TColourModel::Cmyk);
    EXPECT_EQ(D.Info.Icc.empty(), !WithProfile);
    const TRgb Top = PixelAt(D.Pixels, 32, 0), Bottom = PixelAt(D.Pixels, 32, 47);
    EXPECT_GT(Top.B, Top.R + 40) << Top.R << "," << Top.G << "," << Top.B;
    EXPECT_GT(Bottom.R, Bottom.B + 150) << Bottom.R << "," << Bottom.G << "," << Bottom.B;
    if (!WithProfile) {
      // ImageMagick separated the colours by the formula: they come back within JPEG's error.
      EXPECT_LE(std::abs(Top.R - 0) + std::abs(Top.G - 0) + std::abs(Top.B - 128), 6);
      EXPECT_LE(std::abs(Bottom.R - 255) + std::abs(Bottom.G - 165) + std::abs(Bottom.B - 0), 6);
    }
  }
  std::system(("rm -rf '" + Dir + "'").c_str());
}

TEST(CodecJpegDecode, ACmykProfileLittleCmsCannotReadFallsBackToTheFormula) {
  TJpegFixture F;
  F.Components = 4;
  F.Input = F.Stored = JCS_CMYK;
  F.Adobe = true;
  F.Samples = CmykSamples(F.Width, F.Height, true);
  F.Icc = Bytes("not a profile at all, but stored in APP2 chunks as one");
  const TDecoded D = Decode(WriteJpeg(F));
  ASSERT_TRUE(D.Result.Ok()) << D.Result.Detail;
  EXPECT_EQ(D.Stderr, "");
  EXPECT_EQ(D.Info.Icc, F.Icc);
  EXPECT_LE(MaxDifference(D.Pixels, Gradient), 10);
}

TEST(CodecJpegDecode, ABrokenSequenceOfProfileChunksDropsTheProfileNotThePicture) {
  TJpegFixture F;
  F.Samples = RgbSamples(F.Width, F.Height);
  F.App2 = Bytes(std::string("ICC_PROFILE\0\x02\x01profile bytes", 25));  // chunk 2 of 1
  const TDecoded D = Decode(WriteJpeg(F));
  ASSERT_TRUE(D.Result.Ok()) << D.Result.Detail;
  EXPECT_TRUE(D.Info.Icc.empty());
  EXPECT_EQ(D.Stderr, "");
  EXPECT_LE(MaxDifference(D.Pixels, Gradient), 8);
}

TEST(CodecJpegDecode, OrientationComesFromExif) {
  for (const int Orientation : {1, 3, 6, 8}) {
    TExifSpec Spec;
    Spec.Orientation = Orientation;
    TJpegFixture F;
    F.Samples = RgbSamples(F.Width, F.Height);
    F.Exif = Bytes(std::string("Exif\0\0", 6));
    Append(F.Exif, MakeExif(Spec).Tiff);
    const TDecoded D = Decode(WriteJpeg(F));
    ASSERT_TRUE(D.Result.Ok()) << D.Result.Detail;
    EXPECT_EQ(D.Info.Orientation, Orientation);
  }
  EXPECT_EQ(Decode(RgbJpeg()).Info.Orientation, 1);
}

// [SECTION] Limits and broken files

// A small JPEG's frame header made to claim 17,000 x 17,000, cut inside its scan: under 700 bytes.
TBytes HugeClaim() {
  TBytes Data = RgbJpeg();
  TJpegReader Reader(Data.data(), Data.size());
  TJpegSegment S;
  size_t ScanData = 0;
  while (Reader.Next(S)) {
    if (IsJpegFrameMarker(S.Marker)) {
      StoreBE16(Data.data() + S.Offset + 5, 17000);
      StoreBE16(Data.data() + S.Offset + 7, 17000);
    }
    if (S.Marker == JpegSos) {
      ScanData = S.Offset + S.Size;
      break;
    }
  }
  Data.resize(ScanData + 40);
  return Data;
}

TEST(CodecJpegDecode, ThePixelLimitRefusesFromTheHeaderBeforeAnyBuffer) {
  const TBytes Data = HugeClaim();
  ASSERT_LT(Data.size(), 700u);
  for (const uint64_t Limit : {uint64_t(100'000'000), uint64_t(17000) * 17000 - 1}) {
    const TDecoded D = Decode(Data, Limit);
    EXPECT_EQ(D.Result.Problem, TProblem::TooManyPixels);
    EXPECT_EQ(D.Pixels.Bytes.capacity(), 0u);
    EXPECT_EQ(D.Info.Width, 17000u);
    EXPECT_EQ(D.Info.Height, 17000u);
    EXPECT_EQ(D.Stderr, "");
  }
  // Within the limit, the data ends in the first rows: truncated, nothing left in the buffer.
  const TDecoded D = Decode(Data, DefaultLimit);
  EXPECT_EQ(D.Result.Problem, TProblem::Truncated) << D.Result.Detail;
  EXPECT_TRUE(D.Pixels.Bytes.empty());
  EXPECT_EQ(D.Stderr, "");
}

TEST(CodecJpegDecode, AFileCutShortIsTruncatedInSilence) {
  for (const bool Progressive : {false, true}) {
    const TBytes Whole = RgbJpeg(Progressive);
    for (const size_t Size : {Whole.size() / 4, Whole.size() / 2, Whole.size() - 40, Whole.size() - 2}) {
      SCOPED_TRACE((Progressive ? "progressive, " : "baseline, ") + std::to_string(Size) + " of " +
                   std::to_string(Whole.size()) + " bytes");
      const TDecoded D = Decode(Cut(Whole, Size));
      EXPECT_EQ(D.Result.Problem, TProblem::Truncated);
      EXPECT_NE(D.Result.Detail, "");
      EXPECT_TRUE(D.Pixels.Bytes.empty());
      EXPECT_EQ(D.Stderr, "");
    }
  }
}

// Broken scan data fails wherever libjpeg sees it (an invalid code, a scan that ends before its
// last block or runs on past it); a flip that still reads as valid codes for every block, as near
// a scan's end it can, gives a whole picture of other colours, the same every time. Never a
// partial picture, never a word on stderr.
TEST(CodecJpegDecode, BrokenEntropyDataIsNeverAPartialPicture) {
  for (const bool Progressive : {false, true}) {
    const TBytes Whole = RgbJpeg(Progressive);
    const size_t Scan = FindScan(Whole);
    int Failed = 0, Tried = 0;
    for (size_t At = Scan + 20; At + 6 < Whole.size(); ++At) {
      SCOPED_TRACE((Progressive ? "progressive, " : "baseline, ") + std::string("bytes broken at ") + std::to_string(At));
      TBytes Broken = Whole;
      for (size_t I = At; I < At + 4; ++I) Broken[I] = uint8_t(Broken[I] == 0xFF ? 0x3C : Broken[I] ^ 0xA5);
      const TDecoded D = Decode(Broken);
      ++Tried;
      EXPECT_EQ(D.Stderr, "");
      if (D.Result.Ok()) {
        EXPECT_EQ(D.Pixels.Bytes.size(), D.Pixels.Stride * 48);
        EXPECT_EQ(Decode(Broken).Pixels.Bytes, D.Pixels.Bytes);
        continue;
      }
      ++Failed;
      EXPECT_TRUE(D.Result.Problem == TProblem::Corrupt || D.Result.Problem == TProblem::Truncated)
          << ProblemText(D.Result.Problem);
      EXPECT_NE(D.Result.Detail, "");
      EXPECT_TRUE(D.Pixels.Bytes.empty());
      EXPECT_EQ(D.Pixels.Width, 0u);
    }
    // Most flips upset what follows (Huffman codes often fall back into step, so not all).
    EXPECT_GT(Failed, Tried / 2);
    std::printf("%s: %d of %d broken places refused\n", Progressive ? "progressive" : "baseline", Failed, Tried);
  }
}

TEST(CodecJpegDecode, BytesBeforeTheEndMarkerAreCorruptWithLibjpegsWords) {
  TBytes Data = RgbJpeg();
  Data.insert(Data.end() - 2, 64, 0x55);
  const TDecoded D = Decode(Data);
  EXPECT_EQ(D.Result.Problem, TProblem::Corrupt);
  EXPECT_NE(D.Result.Detail.find("extraneous bytes"), std::string::npos) << D.Result.Detail;
  EXPECT_EQ(D.Stderr, "");
}

// Processes libjpeg-turbo does not decode: lossless (SOF3), and a height left to a DNL marker.
TEST(CodecJpegDecode, WhatLibjpegCannotDecodeIsUnsupported) {
  for (const bool Lossless : {true, false}) {
    TBytes Data = RgbJpeg();
    TJpegReader Reader(Data.data(), Data.size());
    TJpegSegment S;
    while (Reader.Next(S) && !IsJpegFrameMarker(S.Marker)) {
    }
    ASSERT_TRUE(IsJpegFrameMarker(S.Marker));
    if (Lossless)
      Data[S.Offset + 1] = 0xC3;
    else
      StoreBE16(Data.data() + S.Offset + 5, 0);
    const TDecoded D = Decode(Data);
    EXPECT_EQ(D.Result.Problem, TProblem::Unsupported) << D.Result.Detail;
    EXPECT_NE(D.Result.Detail, "");
    EXPECT_EQ(D.Stderr, "");
  }
}

TEST(CodecJpegDecode, NotAJpegAndNothingAtAll) {
  EXPECT_EQ(Decode(Bytes("GIF89a and so on")).Result.Problem, TProblem::NotAnImage);
  EXPECT_EQ(Decode(TBytes{}).Result.Problem, TProblem::Empty);
}

// [SECTION] Encoding

TPixelBuffer GradientPixels(uint32_t Width, uint32_t Height, TPixelLayout Layout) {
  TPixelBuffer Pixels;
  Pixels.Reset(Width, Height, Layout);
  std::fill(Pixels.Bytes.begin(), Pixels.Bytes.end(), 0);
  for (uint32_t Y = 0; Y < Height; ++Y)
    for (uint32_t X = 0; X < Width; ++X) {
      const TRgb P = Gradient(X, Width);
      uint8_t* Out = Pixels.Row(Y) + X * Pixels.Channels();
      Out[0] = uint8_t(P.B), Out[1] = uint8_t(P.G), Out[2] = uint8_t(P.R);
      if (Layout == TPixelLayout::Bgra) Out[3] = uint8_t(X * 7 + Y);  // any alpha: JPEG drops it
    }
  return Pixels;
}

TEST(CodecJpegEncode, RoundTripsWithinJpegsErrorAndTheSameBytesEveryTime) {
  const TPixelBuffer Pixels = GradientPixels(61, 45, TPixelLayout::Bgr);
  TEncodeSettings Settings;
  Settings.Quality = 90;
  std::vector<uint8_t> First, Second;
  ASSERT_TRUE(EncodeJpeg(Pixels, Settings, First).Ok());
  ASSERT_TRUE(EncodeJpeg(Pixels, Settings, Second).Ok());
  EXPECT_EQ(First, Second);
  const TDecoded A = Decode(First), B = Decode(First);
  ASSERT_TRUE(A.Result.Ok()) << A.Result.Detail;
  EXPECT_EQ(A.Pixels.Bytes, B.Pixels.Bytes);
  EXPECT_EQ(A.Info.Model, TColourModel::Rgb);
  EXPECT_LE(MaxDifference(A.Pixels, Gradient), 10);
  // 4:2:0: luma sampled twice as often as each chroma component.
  jpeg_decompress_struct C{};
  jpeg_error_mgr Errors{};
  C.err = jpeg_std_error(&Errors);
  jpeg_create_decompress(&C);
  jpeg_mem_src(&C, First.data(), First.size());
  jpeg_read_header(&C, TRUE);
  EXPECT_EQ(C.jpeg_color_space, JCS_YCbCr);
  EXPECT_EQ(C.comp_info[0].h_samp_factor, 2);
  EXPECT_EQ(C.comp_info[0].v_samp_factor, 2);
  EXPECT_EQ(C.comp_info[1].h_samp_factor, 1);
  jpeg_destroy_decompress(&C);
  // A lower quality writes fewer bytes.
  Settings.Quality = 30;
  std::vector<uint8_t> Low;
  ASSERT_TRUE(EncodeJpeg(Pixels, Settings, Low).Ok());
  EXPECT_LT(Low.size(), First.size());
}

TEST(CodecJpegEncode, BgraIsWrittenAsItsColoursWithTheAlphaDropped) {
  TEncodeSettings Settings;
  std::vector<uint8_t> FromBgr, FromBgra;
  ASSERT_TRUE(EncodeJpeg(GradientPixels(40, 30, TPixelLayout::Bgr), Settings, FromBgr).Ok());
  ASSERT_TRUE(EncodeJpeg(GradientPixels(40, 30, TPixelLayout::Bgra), Settings, FromBgra).Ok());
  EXPECT_EQ(FromBgra, FromBgr);
}

TEST(CodecJpegEncode, TheProfileGivenIsEmbeddedWhole) {
  TBytes Large(150'000);  // more than one APP2 segment holds
  for (size_t I = 0; I < Large.size(); ++I) Large[I] = uint8_t(I * 31 + I / 251);
  for (const TBytes& Profile : {ReadProfile("srgb.icc"), Large}) {
    ASSERT_FALSE(Profile.empty());
    TEncodeSettings Settings;
    Settings.Icc = &Profile;
    std::vector<uint8_t> Out;
    ASSERT_TRUE(EncodeJpeg(GradientPixels(16, 16, TPixelLayout::Bgr), Settings, Out).Ok());
    const TDecoded D = Decode(Out);
    ASSERT_TRUE(D.Result.Ok()) << D.Result.Detail;
    EXPECT_EQ(D.Info.Icc, Profile);
  }
  std::vector<uint8_t> Out;
  ASSERT_TRUE(EncodeJpeg(GradientPixels(16, 16, TPixelLayout::Bgr), TEncodeSettings{}, Out).Ok());
  EXPECT_TRUE(Decode(Out).Info.Icc.empty());
}

TEST(CodecJpegEncode, AnEmptyImageFailsWithLibjpegsWords) {
  TPixelBuffer Empty;
  std::vector<uint8_t> Out{1, 2, 3};
  TCodecResult Result;
  EXPECT_EQ(codec_support::CaptureStderr([&] { Result = EncodeJpeg(Empty, TEncodeSettings{}, Out); }), "");
  EXPECT_EQ(Result.Problem, TProblem::CannotWrite);
  EXPECT_NE(Result.Detail, "");
  EXPECT_TRUE(Out.empty());
}

}  // namespace
