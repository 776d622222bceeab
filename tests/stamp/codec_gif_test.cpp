// GIF through giflib: the first frame on the logical screen with the right colours and transparency,
// the limit from the screen and the frame decoded, later frames never decoded, damage refused.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <array>

#include "imagefile/codec/Formats.h"
#include "tests/stamp/codec_support.h"
#include "tests/stamp/imagefile_fixtures.h"

using namespace imagefile;
using namespace codec_support;

namespace {

// A pixel limit far above the 7 x 11 screen, so no test that takes the default is decided by the
// limit.
constexpr uint64_t NoLimit = 300'000'000;
constexpr int ScreenWidth = 7, ScreenHeight = 11;

// One frame's image descriptor and graphics control. The defaults cover the whole screen, are not
// interlaced and have no transparent index.
struct TFrame {
  int Left = 0, Top = 0, Width = ScreenWidth, Height = ScreenHeight;
  bool Interlaced = false;
  int Transparent = NO_TRANSPARENT_COLOR;
};

// The colour table's eight entries, and each frame's index at X, Y (frames differ).
GifColorType Entry(int I) { return {uint8_t(I * 30), uint8_t(255 - I * 20), uint8_t(I * 7 + 1)}; }
// Adding Frame makes neighbouring frames differ. At X = 1, Y = 2, frame 0 gives (3 + 10) % 8 = 5
// and frame 1 gives 6, so a decoder that showed a later frame would fail ExpectFirstFrame.
GifPixelType IndexAt(int X, int Y, int Frame) { return GifPixelType((X * 3 + Y * 5 + Frame) % 8); }

// giflib's output callback appends to the TBytes handed to EGifOpen as user data. It returns Size,
// which giflib takes as every byte written.
int AppendGif(GifFileType* Gif, const GifByteType* Data, int Size) {
  auto& Out = *static_cast<TBytes*>(Gif->UserData);
  Out.insert(Out.end(), Data, Data + Size);
  return Size;
}

// A GIF written by giflib; Descriptors gets where each frame's image descriptor starts.
TBytes WriteGif(const std::vector<TFrame>& Frames, std::vector<size_t>* Descriptors = nullptr) {
  TBytes Out;
  int Error = 0;
  // Every write lands in Out, so Out.size() is always the offset of the next byte giflib writes.
  GifFileType* Gif = EGifOpen(&Out, AppendGif, &Error);
  // true asks for GIF89a, the version the graphics control extensions belong to.
  EGifSetGifVersion(Gif, true);
  GifColorType Colours[8];
  for (int I = 0; I < 8; ++I) Colours[I] = Entry(I);
  ColorMapObject* Map = GifMakeMapObject(8, Colours);
  // The 8-entry table is the global colour map, with background index 0. Frames pass no local map,
  // so every frame uses this one.
  EXPECT_EQ(EGifPutScreenDesc(Gif, ScreenWidth, ScreenHeight, 8, 0, Map), GIF_OK);
  for (size_t F = 0; F < Frames.size(); ++F) {
    const TFrame& Frame = Frames[F];
    // Disposal unspecified, no user input, a delay of 10, and the frame's transparent index or
    // none.
    GraphicsControlBlock Control{DISPOSAL_UNSPECIFIED, false, 10, Frame.Transparent};
    GifByteType Extension[4];
    EGifGCBToExtension(&Control, Extension);
    EXPECT_EQ(EGifPutExtension(Gif, GRAPHICS_EXT_FUNC_CODE, 4, Extension), GIF_OK);
    // The offset is taken after the extension and before the descriptor, so it points at the
    // descriptor's separator. Left, top, width and height follow at +1, +3, +5 and +7 as
    // little-endian 16-bit fields. The tests below patch these offsets.
    if (Descriptors) Descriptors->push_back(Out.size());
    EXPECT_EQ(EGifPutImageDesc(Gif, Frame.Left, Frame.Top, Frame.Width, Frame.Height, Frame.Interlaced, nullptr), GIF_OK);
    std::vector<int> Rows;
    if (Frame.Interlaced) {
      // Rows go out in file order, which for an interlaced frame is the four passes. For a height
      // of 11 that is 0, 8, then 4, then 2, 6, 10, then 1, 3, 5, 7, 9.
      for (const auto& [First, Step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
        for (int Y = First; Y < Frame.Height; Y += Step) Rows.push_back(Y);
    } else {
      for (int Y = 0; Y < Frame.Height; ++Y) Rows.push_back(Y);
    }
    std::vector<GifPixelType> Line(size_t(Frame.Width));
    for (const int Y : Rows) {
      // Each row's indices depend on its screen row Y and not on the order written, so only a
      // decoder that de-interlaces matches ExpectFirstFrame.
      for (int X = 0; X < Frame.Width; ++X) Line[size_t(X)] = IndexAt(X, Y, int(F));
      EXPECT_EQ(EGifPutLine(Gif, Line.data(), Frame.Width), GIF_OK);
    }
  }
  EXPECT_EQ(EGifCloseFile(Gif, &Error), GIF_OK);
  GifFreeMapObject(Map);
  return Out;
}

// Limit defaults to NoLimit; only the limit tests pass their own.
TCodecResult Decode(const TBytes& Gif, TSourceInfo& Info, TPixelBuffer& Pixels, uint64_t Limit = NoLimit) {
  return DecodeGif(Gif.data(), Gif.size(), Limit, Info, Pixels);
}

// The screen as the first frame leaves it: its colours where it lies, transparent elsewhere.
void ExpectFirstFrame(const TPixelBuffer& Pixels, const TFrame& Frame, const std::string& Name) {
  // The buffer spans the logical screen whatever the frame's size.
  ASSERT_EQ(Pixels.Width, uint32_t(ScreenWidth)) << Name;
  ASSERT_EQ(Pixels.Height, uint32_t(ScreenHeight)) << Name;
  const size_t Channels = Pixels.Channels();
  for (int Y = 0; Y < ScreenHeight; ++Y)
    for (int X = 0; X < ScreenWidth; ++X) {
      const bool Inside = X >= Frame.Left && X < Frame.Left + Frame.Width && Y >= Frame.Top && Y < Frame.Top + Frame.Height;
      // Indices are read in the frame's own coordinates and at frame 0, as WriteGif wrote them.
      const int Index = Inside ? IndexAt(X - Frame.Left, Y - Frame.Top, 0) : -1;
      std::array<uint8_t, 4> Expected{0, 0, 0, 0};
      if (Inside && Index != Frame.Transparent) {
        const GifColorType C = Entry(Index);
        // Pixels are BGRA, with Entry's red stored last. Entry(5) is red 150, green 155, blue 36,
        // so it is expected as 36, 155, 150, 255. Pixels outside the frame or at the transparent
        // index stay 0, 0, 0, 0.
        Expected = {C.Blue, C.Green, C.Red, 255};
      }
      // Only the first Channels entries are compared, so with a three-channel layout the alpha of
      // 255 is never checked.
      for (size_t I = 0; I < Channels; ++I)
        ASSERT_EQ(Pixels.Row(uint32_t(Y))[size_t(X) * Channels + I], Expected[I]) << Name << " at " << X << "," << Y;
    }
}

TEST(CodecGif, TheFirstFrameLiesOnTheScreenWithItsColoursAndTransparency) {
  const struct {
    const char* Name;
    std::vector<TFrame> Frames;
    // Alpha is true exactly where the first frame can leave a pixel transparent: through a
    // transparent index or by not covering the screen. The second frame's index 2 in the last case
    // does not count, since that frame is never drawn.
    bool Alpha;
    uint32_t FrameCount;
  } Cases[] = {
      {"opaque, covering the screen", {{}}, false, 1},
      {"interlaced", {{.Interlaced = true}}, false, 1},
      {"a transparent index", {{.Transparent = 3}}, true, 1},
      {"smaller than the screen", {{.Left = 2, .Top = 3, .Width = 4, .Height = 5}}, true, 1},
      {"interlaced, smaller, transparent", {{.Left = 1, .Top = 1, .Width = 6, .Height = 9, .Interlaced = true,
                                             .Transparent = 0}}, true, 1},
      {"two frames: the first one shows", {{}, {.Transparent = 2}}, false, 2},
  };
  for (const auto& C : Cases) {
    const TBytes Gif = WriteGif(C.Frames);
    TSourceInfo Info;
    TPixelBuffer Pixels;
    TCodecResult Result;
    // Whatever the decode writes to stderr is captured. Every case must stay silent.
    const std::string Stderr = CaptureStderr([&] { Result = Decode(Gif, Info, Pixels); });
    ASSERT_TRUE(Result.Ok()) << C.Name << ": " << Result.Detail;
    EXPECT_EQ(Stderr, "") << C.Name;
    EXPECT_EQ(Info.Format, TImageFormat::Gif);
    EXPECT_EQ(Info.Model, TColourModel::Palette);
    EXPECT_EQ(Info.Alpha, C.Alpha) << C.Name;
    EXPECT_EQ(Pixels.Layout, C.Alpha ? TPixelLayout::Bgra : TPixelLayout::Bgr) << C.Name;
    EXPECT_EQ(Info.Frames, C.FrameCount) << C.Name;
    ExpectFirstFrame(Pixels, C.Frames[0], C.Name);
    // Each row's bytes between Width × Channels and Stride are padding and must be zero.
    for (uint32_t Y = 0; Y < Pixels.Height; ++Y)
      for (size_t I = size_t(Pixels.Width) * Pixels.Channels(); I < Pixels.Stride; ++I)
        ASSERT_EQ(Pixels.Row(Y)[I], 0) << C.Name << " padding";
  }
}

TEST(CodecGif, AHugeLaterFrameIsNeverDecoded) {
  std::vector<size_t> Descriptors;
  TBytes Gif = WriteGif({{}, {.Width = 1, .Height = 1}}, &Descriptors);
  // The second frame claims 17,000 x 17,000 (its data is a 1 x 1 frame's).
  for (const size_t Field : {Descriptors[1] + 5, Descriptors[1] + 7}) {
    // 17000 is 0x4268, stored as 0x68 then 0x42. The frame now claims 289,000,000 pixels.
    Gif[Field] = 17000 & 0xFF;
    Gif[Field + 1] = 17000 >> 8;
  }
  TSourceInfo Info;
  TPixelBuffer Pixels;
  // The limit is the first frame's size: only the first frame is decoded.
  const TCodecResult Result = Decode(Gif, Info, Pixels, ScreenWidth * ScreenHeight);
  ASSERT_TRUE(Result.Ok()) << Result.Detail;
  EXPECT_EQ(Info.Frames, 2u);  // "more than one"
  ExpectFirstFrame(Pixels, {}, "first of two");
}

TEST(CodecGif, RefusesMoreThanTheLimitFromTheScreenOrTheFirstFrameBeforeAnyBuffer) {
  TBytes HugeScreen = WriteGif({{}});
  // Bytes 6 and 8, after the six-byte signature, are the screen's width and height.
  for (const size_t Field : {6, 8}) {
    HugeScreen[Field] = 17000 & 0xFF;
    HugeScreen[Field + 1] = 17000 >> 8;
  }
  std::vector<size_t> Descriptors;
  TBytes HugeFrame = WriteGif({{}}, &Descriptors);
  for (const size_t Field : {Descriptors[0] + 5, Descriptors[0] + 7}) {
    HugeFrame[Field] = 17000 & 0xFF;
    HugeFrame[Field + 1] = 17000 >> 8;
  }
  const struct {
    const char* Name;
    const TBytes& Gif;
    uint64_t Limit;
  } Cases[] = {
      {"a screen of 17000 x 17000", HugeScreen, 100'000'000},
      {"a first frame of 17000 x 17000", HugeFrame, 100'000'000},
      {"one pixel over", WriteGif({{}}), ScreenWidth * ScreenHeight - 1},
  };
  for (const auto& C : Cases) {
    TSourceInfo Info;
    TPixelBuffer Pixels;
    // 289,000,000 exceeds 100,000,000. In the last case the limit of 76 is one under the screen's
    // 77 pixels.
    const std::string Stderr = CaptureStderr([&] { EXPECT_EQ(Decode(C.Gif, Info, Pixels, C.Limit).Problem, TProblem::TooManyPixels) << C.Name; });
    EXPECT_EQ(Stderr, "") << C.Name;
    // A capacity of 0 shows the refusal came before any pixel memory was reserved.
    EXPECT_EQ(Pixels.Bytes.capacity(), 0u) << C.Name;
  }
}

TEST(CodecGif, AFewKilobytesClaimingMillionsOfPixelsFailBeforeAnyBuffer) {
  // 17,000 x 17,000 is under the default limit: the frame's sub-blocks are far too few for it, or
  // end with the file; either is known from their lengths before anything is allocated.
  std::vector<size_t> Descriptors;
  TBytes Huge = WriteGif({{}}, &Descriptors);
  for (const size_t Field : {size_t(6), size_t(8), Descriptors[0] + 5, Descriptors[0] + 7}) {
    Huge[Field] = 17000 & 0xFF;
    Huge[Field + 1] = 17000 >> 8;
  }
  const struct {
    const char* Name;
    TBytes Gif;
    TProblem Expected;
  } Cases[] = {
      {"whole", Huge, TProblem::Corrupt},
      {"cut in the frame's data", imagefile_fixtures::Cut(Huge, Descriptors[0] + 14), TProblem::Truncated},
  };
  for (const auto& C : Cases) {
    TSourceInfo Info;
    TPixelBuffer Pixels;
    const std::string Stderr = CaptureStderr([&] { EXPECT_EQ(Decode(C.Gif, Info, Pixels).Problem, C.Expected) << C.Name; });
    EXPECT_EQ(Stderr, "") << C.Name;
    EXPECT_EQ(Pixels.Bytes.capacity(), 0u) << C.Name;
  }
}

TEST(CodecGif, DamagedFilesAreTruncatedOrCorrupt) {
  std::vector<size_t> Descriptors;
  const TBytes Gif = WriteGif({{}}, &Descriptors);
  const size_t Data = Descriptors[0] + 10;  // the LZW code size, then the sub-blocks
  TBytes WrongRecord = Gif;
  // The separator byte becomes 0x99, which is neither an image descriptor, an extension nor the
  // trailer.
  WrongRecord[Descriptors[0]] = 0x99;
  TBytes BadCodeSize = Gif;
  // With no local table, the byte at descriptor + 10 is the LZW minimum code size. A value of 12
  // must be refused as Corrupt.
  BadCodeSize[Data] = 12;
  TBytes NotGif = Gif;
  // Byte 1 of the GIF signature.
  NotGif[1] = 'X';
  const struct {
    const char* Name;
    TBytes Data;
    TProblem Expected;
  } Cases[] = {
      {"cut in the image data", imagefile_fixtures::Cut(Gif, Data + 8), TProblem::Truncated},
      {"cut after the colour table", imagefile_fixtures::Cut(Gif, 13 + 24), TProblem::Truncated},
      {"cut inside the screen descriptor", imagefile_fixtures::Cut(Gif, 9), TProblem::Truncated},
      {"no frame before the trailer", [&] {
         // 13 bytes of signature and screen descriptor plus 8 × 3 bytes of colour table end where
         // the first extension begins. Appending the trailer there leaves a file with no frame.
         TBytes G = imagefile_fixtures::Cut(Gif, 13 + 24);
         G.push_back(0x3B);
         return G;
       }(), TProblem::Corrupt},
      {"an unknown record", WrongRecord, TProblem::Corrupt},
      {"an LZW code size of 12", BadCodeSize, TProblem::Corrupt},
      {"no GIF signature", NotGif, TProblem::Corrupt},
  };
  for (const auto& C : Cases) {
    TSourceInfo Info;
    TPixelBuffer Pixels;
    TCodecResult Result;
    const std::string Stderr = CaptureStderr([&] { Result = Decode(C.Data, Info, Pixels); });
    EXPECT_EQ(Result.Problem, C.Expected) << C.Name << ": " << Result.Detail;
    // Corrupt results must explain themselves; Truncated ones need not.
    if (C.Expected == TProblem::Corrupt) {
      EXPECT_FALSE(Result.Detail.empty()) << C.Name;
    }
    EXPECT_EQ(Stderr, "") << C.Name;
  }
}

TEST(CodecGif, DecodingTwiceGivesTheSameBytes) {
  // A frame smaller than the screen with transparent index 4, so both kinds of transparent pixel
  // appear.
  const TBytes Gif = WriteGif({{.Left = 1, .Top = 2, .Width = 5, .Height = 6, .Transparent = 4}});
  TSourceInfo Info;
  TPixelBuffer First, Second;
  Second.Reset(ScreenWidth, ScreenHeight, TPixelLayout::Bgra);
  // Second starts sized and filled with 0xAA. Equality with a fresh buffer shows nothing of a
  // reused buffer's old content survives the decode, including transparent pixels and padding.
  std::fill(Second.Bytes.begin(), Second.Bytes.end(), uint8_t(0xAA));
  ASSERT_TRUE(Decode(Gif, Info, First).Ok());
  ASSERT_TRUE(Decode(Gif, Info, Second).Ok());
  EXPECT_EQ(First.Bytes, Second.Bytes);
}

}  // namespace
