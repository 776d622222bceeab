// WebP through libwebp: lossless round trips exact, lossy close, alpha, profile, orientation and an
// animation's first frame read back; the limit from the header before any buffer; damage refused.
#include <gtest/gtest.h>

#include <cstdlib>

#include "imagefile/Bytes.h"
#include "imagefile/codec/Formats.h"
#include "tests/stamp/codec_support.h"
#include "tests/stamp/imagefile_fixtures.h"

using namespace imagefile;
using namespace codec_support;

namespace {

// Far above the size of any picture built here, so only the limit test below meets a TooManyPixels
// refusal; Decode passes it as the pixel limit.
constexpr uint64_t NoLimit = 300'000'000;

// A smooth picture (lossy coding keeps it close), every pixel's alpha at least 10 (lossless coding
// may change the colour under alpha 0).
TPixelBuffer Picture(uint32_t Width, uint32_t Height, TPixelLayout Layout) {
  TPixelBuffer Pixels;
  Pixels.Reset(Width, Height, Layout);
  // Zeroes the whole buffer first so bytes the loop never writes compare equal with a decoded
  // buffer, which the lossless test checks byte for byte.
  std::fill(Pixels.Bytes.begin(), Pixels.Bytes.end(), uint8_t(0));
  for (uint32_t Y = 0; Y < Height; ++Y)
    for (uint32_t X = 0; X < Width; ++X) {
      uint8_t* P = Pixels.Row(Y) + size_t(X) * Pixels.Channels();
      // Each channel follows a slow gradient; for 31 x 17, P[0] runs 0 to 120, P[1] 0 to 64, and
      // P[2] = 128 + X - Y runs from 112 to 158, so nothing wraps.
      P[0] = uint8_t(X * 4);
      P[1] = uint8_t(Y * 4);
      P[2] = uint8_t(128 + X - Y);
      // Only the four-channel layout gets an alpha byte; for 31 x 17 it runs from 10 at (0, 0) to
      // 10 + 46 * 3 = 148 at (30, 16).
      if (Layout == TPixelLayout::Bgra) P[3] = uint8_t(10 + (X + Y) * 3);
    }
  return Pixels;
}

// Hands the whole file and the pixel limit to DecodeWebp, which fills Info and Pixels; the tests
// compare the Problem carried in the result.
TCodecResult Decode(const TBytes& Webp, TSourceInfo& Info, TPixelBuffer& Pixels, uint64_t Limit = NoLimit) {
  return DecodeWebp(Webp.data(), Webp.size(), Limit, Info, Pixels);
}

TBytes Encode(const TPixelBuffer& Pixels, TEncodeSettings Settings) {
  // Format is forced here, so callers give only lossless, quality or profile settings; a failed
  // encode is recorded as a non-fatal test failure and Out is still returned.
  Settings.Format = TImageFormat::WebP;
  TBytes Out;
  EXPECT_TRUE(EncodeWebp(Pixels, Settings, Out).Ok());
  return Out;
}

int LargestDifference(const TPixelBuffer& A, const TPixelBuffer& B) {
  int Largest = 0;
  // Walks A's bytes only, so B must hold at least as many; both bytes promote to int before
  // subtracting, so each difference lies in 0 to 255.
  for (size_t I = 0; I < A.Bytes.size(); ++I) Largest = std::max(Largest, std::abs(A.Bytes[I] - B.Bytes[I]));
  return Largest;
}

TEST(CodecWebp, LosslessRoundTripsExactlyAndIsReportedLossless) {
  for (const TPixelLayout Layout : {TPixelLayout::Bgr, TPixelLayout::Bgra}) {
    const TPixelBuffer Source = Picture(31, 17, Layout);
    const TBytes Webp = Encode(Source, {.Lossless = true});
    // Encoding the same picture twice must give the same bytes, so the output is repeatable for
    // equal input.
    EXPECT_EQ(Encode(Source, {.Lossless = true}), Webp);
    TSourceInfo Info;
    TPixelBuffer Pixels;
    // An ASSERT inside the lambda leaves only the lambda, so the checks below still run after a
    // failed decode; anything written to stderr while decoding fails the next line.
    const std::string Stderr = CaptureStderr([&] { ASSERT_TRUE(Decode(Webp, Info, Pixels).Ok()); });
    EXPECT_EQ(Stderr, "");
    EXPECT_TRUE(Info.Lossless);
    // Alpha is reported exactly when the source carried an alpha channel.
    EXPECT_EQ(Info.Alpha, Layout == TPixelLayout::Bgra);
    EXPECT_EQ(Info.Format, TImageFormat::WebP);
    EXPECT_EQ(Info.Frames, 1u);
    EXPECT_EQ(Pixels.Layout, Layout);
    EXPECT_EQ(Pixels.Bytes, Source.Bytes);  // padding included: zero in both
  }
}

TEST(CodecWebp, LossyKeepsThePictureCloseAndFollowsTheQuality) {
  for (const TPixelLayout Layout : {TPixelLayout::Bgr, TPixelLayout::Bgra}) {
    const TPixelBuffer Source = Picture(64, 48, Layout);
    // Quality 10 must give fewer bytes than 95, and the quality-95 encoding must also be
    // repeatable.
    const TBytes High = Encode(Source, {.Quality = 95}), Low = Encode(Source, {.Quality = 10});
    EXPECT_EQ(Encode(Source, {.Quality = 95}), High);
    EXPECT_LT(Low.size(), High.size());
    TSourceInfo Info;
    TPixelBuffer Pixels;
    ASSERT_TRUE(Decode(High, Info, Pixels).Ok());
    EXPECT_FALSE(Info.Lossless);
    EXPECT_EQ(Pixels.Layout, Layout);
    // Every byte, alpha included for Bgra, may differ by at most 12 after the quality-95 round
    // trip.
    EXPECT_LE(LargestDifference(Pixels, Source), 12);
  }
}

TEST(CodecWebp, TheProfileAndOrientationComeFromTheContainersChunks) {
  TScratchDir Dir;
  // The profile is read from a system file, so the test stops at the next line when that file is
  // absent.
  const TBytes Icc = ReadFileBytes("/usr/share/color/icc/ghostscript/srgb.icc");
  ASSERT_FALSE(Icc.empty());
  const TPixelBuffer Source = Picture(20, 10, TPixelLayout::Bgr);
  const TBytes WithIcc = Encode(Source, {.Lossless = true, .Icc = &Icc});
  TSourceInfo Info;
  TPixelBuffer Pixels;
  ASSERT_TRUE(Decode(WithIcc, Info, Pixels).Ok());
  EXPECT_EQ(Info.Icc, Icc);
  EXPECT_EQ(Pixels.Bytes, Source.Bytes);
  // With no EXIF chunk the orientation stays 1.
  EXPECT_EQ(Info.Orientation, 1);

  WriteFileBytes(Dir.Path("in.webp"), WithIcc);
  // webpmux adds a big-endian EXIF block with Orientation 6 to the file that already has a
  // profile; decoding it must read both chunks.
  WriteFileBytes(Dir.Path("exif.bin"), imagefile_fixtures::MakeExif({.BigEndian = true, .Orientation = 6}).Tiff);
  ASSERT_TRUE(RunTool("webpmux -set exif " + Dir.Path("exif.bin") + " " + Dir.Path("in.webp") + " -o " + Dir.Path("out.webp")));
  TSourceInfo Oriented;
  ASSERT_TRUE(Decode(ReadFileBytes(Dir.Path("out.webp")), Oriented, Pixels).Ok());
  EXPECT_EQ(Oriented.Orientation, 6);
  EXPECT_EQ(Oriented.Icc, Icc);
}

TEST(CodecWebp, CwebpsFilesTellLosslessFromLossy) {
  TScratchDir Dir;
  TBytes Png;
  // A four-channel PNG makes cwebp write alpha, which both of its outputs are expected to report.
  ASSERT_TRUE(EncodePng(Picture(40, 30, TPixelLayout::Bgra), {.Format = TImageFormat::Png}, Png).Ok());
  WriteFileBytes(Dir.Path("in.png"), Png);
  for (const bool Lossless : {false, true}) {
    const std::string Out = Dir.Path(Lossless ? "lossless.webp" : "lossy.webp");
    // -lossless versus -q 80 selects the coding, so Info.Lossless must come from the file itself
    // and not from this program's own encoder.
    ASSERT_TRUE(RunTool(std::string("cwebp ") + (Lossless ? "-lossless " : "-q 80 ") + Dir.Path("in.png") + " -o " + Out));
    TSourceInfo Info;
    TPixelBuffer Pixels;
    ASSERT_TRUE(Decode(ReadFileBytes(Out), Info, Pixels).Ok());
    EXPECT_EQ(Info.Lossless, Lossless);
    EXPECT_TRUE(Info.Alpha);
    EXPECT_EQ(Pixels.Width, 40u);
  }
}

TEST(CodecWebp, AnAnimationGivesItsFirstFrameOnTheCanvas) {
  TScratchDir Dir;
  const TPixelBuffer First = Picture(4, 4, TPixelLayout::Bgr), Second = Picture(8, 6, TPixelLayout::Bgr);
  WriteFileBytes(Dir.Path("1.webp"), Encode(First, {.Lossless = true}));
  TPixelBuffer Other = Second;
  // Inverting every byte of the second frame makes its pixels differ from the first's, so any
  // trace of it in the result fails the loop below.
  for (uint8_t& Byte : Other.Bytes) Byte = uint8_t(255 - Byte);
  WriteFileBytes(Dir.Path("2.webp"), Encode(Other, {.Lossless = true}));
  // The first frame 4 x 4 at (2, 2), the second covering the 8 x 6 canvas.
  ASSERT_TRUE(RunTool("webpmux -frame " + Dir.Path("1.webp") + " +100+2+2 -frame " + Dir.Path("2.webp") +
                  " +100+0+0 -loop 0 -bgcolor 0,0,0,0 -o " + Dir.Path("anim.webp")));
  TSourceInfo Info;
  TPixelBuffer Pixels;
  // Only the first frame is composed: the result has the 8 x 6 canvas size and four channels
  // though both frames were encoded without alpha, and the pixels around the frame stay
  // transparent black.
  ASSERT_TRUE(Decode(ReadFileBytes(Dir.Path("anim.webp")), Info, Pixels).Ok());
  EXPECT_EQ(Info.Frames, 2u);
  EXPECT_TRUE(Info.Alpha);
  ASSERT_EQ(Pixels.Width, 8u);
  ASSERT_EQ(Pixels.Height, 6u);
  ASSERT_EQ(Pixels.Layout, TPixelLayout::Bgra);
  for (uint32_t Y = 0; Y < 6; ++Y)
    for (uint32_t X = 0; X < 8; ++X) {
      // Inside marks the 4 x 4 area placed at +2+2; for example canvas pixel (3, 4) must equal
      // source pixel (1, 2) with alpha 255, while (1, 4) must be all zeros.
      const bool Inside = X >= 2 && X < 6 && Y >= 2 && Y < 6;
      const uint8_t* Got = Pixels.Row(Y) + X * 4;
      for (int I = 0; I < 3; ++I)
        EXPECT_EQ(Got[I], Inside ? First.Row(Y - 2)[(X - 2) * 3 + I] : 0) << X << "," << Y;
      EXPECT_EQ(Got[3], Inside ? 255 : 0) << X << "," << Y;
    }
}

TEST(CodecWebp, RefusesMoreThanTheLimitFromTheHeaderBeforeAnyBuffer) {
  // 20 x 10 gives 200 pixels, the count the one-pixel-over case and the last decode are measured
  // against.
  const TBytes Lossless = Encode(Picture(20, 10, TPixelLayout::Bgr), {.Lossless = true});
  TBytes HugeLossless = Lossless;  // VP8L's 14-bit sides: 16,383 x 16,383
  // Byte 20 is the first byte of the lossless chunk's data, after the 12-byte RIFF header and the
  // 8-byte chunk header; 0x2F confirms the simple lossless layout.
  ASSERT_EQ(HugeLossless[20], 0x2F);
  // The 32-bit little-endian word at 21 holds both 14-bit side fields in its low 28 bits; OR-ing
  // sets them all to ones and keeps the top four bits, so only the size changes.
  const uint32_t Sides = LoadLE32(Lossless.data() + 21) | 0x0FFFFFFF;
  // Writes the word back low byte first.
  for (int I = 0; I < 4; ++I) HugeLossless[21 + I] = uint8_t(Sides >> (8 * I));
  // An animation's canvas is its extended header's (24-bit sides), whatever its frames.
  const TBytes HugeCanvas = imagefile_fixtures::MakeWebp({.Width = 17000, .Height = 17000, .Extended = true, .Frames = 2});
  // Cases hold references to the buffers above, which outlive the loop.
  const struct {
    const char* Name;
    const TBytes& Webp;
    uint64_t Limit;
  } Cases[] = {
      {"lossless 16383 x 16383", HugeLossless, 100'000'000},
      {"an animation's canvas of 17000 x 17000", HugeCanvas, 100'000'000},
      {"one pixel over", Lossless, 199},
  };
  for (const auto& C : Cases) {
    TSourceInfo Info;
    TPixelBuffer Pixels;
    const std::string Stderr = CaptureStderr([&] { EXPECT_EQ(Decode(C.Webp, Info, Pixels, C.Limit).Problem, TProblem::TooManyPixels) << C.Name; });
    EXPECT_EQ(Stderr, "") << C.Name;
    // A capacity of zero shows the decoder refused before reserving any pixel memory.
    EXPECT_EQ(Pixels.Bytes.capacity(), 0u) << C.Name;
  }
  TSourceInfo Info;
  TPixelBuffer Pixels;
  // 200 pixels against a limit of 200 decodes, so a file exactly at the limit passes.
  EXPECT_TRUE(Decode(Lossless, Info, Pixels, 200).Ok());
}

TEST(CodecWebp, DamagedFilesAreTruncatedOrCorrupt) {
  const TBytes Lossy = Encode(Picture(64, 48, TPixelLayout::Bgr), {.Quality = 80});
  const TBytes Lossless = Encode(Picture(64, 48, TPixelLayout::Bgra), {.Lossless = true});
  TBytes BadStartCode = Lossy;
  // Checks that the lossy file's first chunk is "VP8 ", so byte 20 starts the VP8 frame: its
  // 3-byte frame tag is followed by the 3-byte start code, whose first byte the next line flips.
  ASSERT_EQ(std::string(Lossy.begin() + 12, Lossy.begin() + 16), "VP8 ");
  BadStartCode[23] ^= 0xFF;
  TBytes BadSignature = Lossless;
  // 0x2E replaces the lossless signature byte 0x2F.
  BadSignature[20] = 0x2E;
  TBytes BadChunkSize = Lossless;  // the image chunk runs past the RIFF's end
  // Byte 16 is the low byte of the first chunk's little-endian size; adding 40 makes the chunk
  // claim more bytes than the RIFF holds.
  BadChunkSize[16] += 40;
  TBytes GarbledLossless = Lossless;
  // The first 30 bytes stay, keeping the container, the chunk header and the lossless header
  // readable, so the failure must come from the garbled bitstream and be reported as Corrupt
  // rather than Truncated.
  for (size_t I = 30; I < GarbledLossless.size(); ++I) GarbledLossless[I] = uint8_t(I * 37);
  const struct {
    const char* Name;
    TBytes Data;
    TProblem Expected;
  } Cases[] = {
      {"lossy, cut in half", imagefile_fixtures::Cut(Lossy, Lossy.size() / 2), TProblem::Truncated},
      {"lossless, cut in half", imagefile_fixtures::Cut(Lossless, Lossless.size() / 2), TProblem::Truncated},
      {"lossless, missing its last byte", imagefile_fixtures::Cut(Lossless, Lossless.size() - 1), TProblem::Truncated},
      {"the container's header alone", imagefile_fixtures::Cut(Lossless, 12), TProblem::Truncated},
      {"a lossy frame's start code broken", BadStartCode, TProblem::Corrupt},
      {"a lossless signature broken", BadSignature, TProblem::Corrupt},
      {"a chunk past the container's end", BadChunkSize, TProblem::Corrupt},
      {"lossless data garbled", GarbledLossless, TProblem::Corrupt},
  };
  // Cut files must come back Truncated, damaged but complete ones Corrupt, and none may print
  // anything.
  for (const auto& C : Cases) {
    TSourceInfo Info;
    TPixelBuffer Pixels;
    TCodecResult Result;
    // Result is assigned outside the lambda so its Detail can be printed with a failed case.
    const std::string Stderr = CaptureStderr([&] { Result = Decode(C.Data, Info, Pixels); });
    EXPECT_EQ(Result.Problem, C.Expected) << C.Name << ": " << Result.Detail;
    EXPECT_EQ(Stderr, "") << C.Name;
  }
}

TEST(CodecWebp, RefusesToWriteMoreThanTheFormatsSides) {
  // 16384 is one past WebP's largest side of 16383, so encoding must fail as Unsupported and leave
  // Out empty.
  const TPixelBuffer Wide = Picture(16384, 1, TPixelLayout::Bgr);
  TBytes Out;
  EXPECT_EQ(EncodeWebp(Wide, {.Format = TImageFormat::WebP}, Out).Problem, TProblem::Unsupported);
  EXPECT_TRUE(Out.empty());
}

}  // namespace
