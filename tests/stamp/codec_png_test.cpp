// PNG through libpng: every colour type and depth to 8-bit Bgr/Bgra with the right values, the
// pixel limit before any buffer, damaged files refused in libpng's words with nothing on stderr,
// and what we write read back the same.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <array>
#include <csetjmp>
#include <cstring>

#include "imagefile/Bytes.h"
#include "imagefile/codec/Formats.h"
#include "tests/stamp/codec_support.h"
#include "tests/stamp/imagefile_fixtures.h"

using namespace imagefile;
using namespace codec_support;

namespace {

constexpr uint32_t Side = 9;  // enough for every pass of an interlaced image
constexpr uint64_t NoLimit = 300'000'000;

using TBgra = std::array<uint8_t, 4>;

// The test picture: every pixel different, alpha included.
TBgra Colour(uint32_t X, uint32_t Y, bool Grey) {
  // Worked example for X = 2, Y = 1 in colour: R = 2 * 27 + 1 = 55, G = 255 - 20 - 3 = 232, B = 1
  // * 28 = 28, alpha = 10 + 3 * 14 = 52, returned as {28, 232, 55, 52}. On the 9 x 9 picture
  // nothing wraps: R and B reach 224, G falls to 151 and alpha reaches 234. For grey, G and B copy
  // R, so one sample carries the colour.
  const uint8_t R = uint8_t(X * 27 + Y), G = Grey ? R : uint8_t(255 - X * 10 - Y * 3), B = Grey ? R : uint8_t(Y * 28);
  return {B, G, R, uint8_t(10 + (X + Y) * 14)};
}

// The defaults give an 8-bit, non-interlaced RGB picture with no metadata. The tests fill these
// fields with designated initialisers, which must follow the order declared here.
struct TPngSource {
  int ColourType = PNG_COLOR_TYPE_RGB;
  int Depth = 8;
  bool Interlaced = false;
  bool Transparency = false;  // a palette with tRNS
  std::vector<uint8_t> Icc{};
  std::vector<uint8_t> Exif{};
};

// libpng calls this for each block of output; the TBytes it appends to is the one handed to
// png_set_write_fn as the io pointer.
void AppendPng(png_structp Png, png_bytep Data, size_t Size) {
  auto& Out = *static_cast<TBytes*>(png_get_io_ptr(Png));
  Out.insert(Out.end(), Data, Data + Size);
}

// Writes the test picture with libpng itself, in the source's colour type and depth.
TBytes WriteSourcePng(const TPngSource& S) {
  TBytes Out;
  png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop Info = png_create_info_struct(Png);
  // libpng reports a write error by jumping back here. The failure is recorded, both structs are
  // freed and an empty TBytes is returned.
  if (setjmp(png_jmpbuf(Png))) {
    ADD_FAILURE() << "libpng could not write the fixture";
    png_destroy_write_struct(&Png, &Info);
    return {};
  }
  png_set_write_fn(Png, &Out, AppendPng, nullptr);
  png_set_IHDR(Png, Info, Side, Side, S.Depth, S.ColourType, S.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The palette type has the colour bit set, so only the two grey types take grey values, and
  // palette pixels compare as colour.
  const bool Grey = !(S.ColourType & PNG_COLOR_MASK_COLOR);
  const bool Palette = S.ColourType == PNG_COLOR_TYPE_PALETTE;
  std::vector<png_color> Colours;
  std::vector<png_byte> Alphas;
  // Builds one palette entry and one tRNS alpha per pixel, 81 of each, in row-major order, so
  // pixel (X, Y) owns index Y * Side + X (at most 80, within a palette's 256).
  for (uint32_t Y = 0; Y < Side; ++Y)
    for (uint32_t X = 0; X < Side; ++X) {
      const TBgra C = Colour(X, Y, Grey);
      Colours.push_back({C[2], C[1], C[0]});
      Alphas.push_back(C[3]);
    }
  if (Palette) {
    // PLTE and tRNS are only set for the palette type, and they go in before png_write_info so
    // that both chunks precede IDAT.
    png_set_PLTE(Png, Info, Colours.data(), int(Colours.size()));
    if (S.Transparency) png_set_tRNS(Png, Info, Alphas.data(), int(Alphas.size()), nullptr);
  }
  if (!S.Icc.empty()) png_set_iCCP(Png, Info, "test", 0, S.Icc.data(), png_uint_32(S.Icc.size()));
  if (!S.Exif.empty()) png_set_eXIf_1(Png, Info, png_uint_32(S.Exif.size()), const_cast<png_bytep>(S.Exif.data()));
  png_write_info(Png, Info);
  // png_set_interlace_handling returns 7 for Adam7 and 1 otherwise. Each pass is then fed every
  // full row, and libpng picks out that pass's pixels itself.
  const int Passes = png_set_interlace_handling(Png);
  std::vector<TBytes> Rows(Side);
  for (uint32_t Y = 0; Y < Side; ++Y)
    for (uint32_t X = 0; X < Side; ++X) {
      const TBgra C = Colour(X, Y, Grey);
      std::vector<uint8_t> Samples;
      // A palette pixel stores its own index. Grey stores R, which equals G and B. RGB turns the
      // BGRA of Colour back into R, G, B order.
      if (Palette) Samples = {uint8_t(Y * Side + X)};
      else if (Grey) Samples = {C[2]};
      else Samples = {C[2], C[1], C[0]};
      // Alpha is appended only for GRAY_ALPHA and RGB_ALPHA; a palette's transparency lives in
      // tRNS instead.
      if (S.ColourType & PNG_COLOR_MASK_ALPHA) Samples.push_back(C[3]);
      for (const uint8_t V : Samples) {
        Rows[Y].push_back(V);
        // Both bytes of a 16-bit sample are equal, so the big-endian order PNG uses for them makes
        // no difference.
        if (S.Depth == 16) Rows[Y].push_back(V);  // V * 257: the same at 8 bits however it is reduced
      }
    }
  for (int Pass = 0; Pass < Passes; ++Pass)
    for (TBytes& Row : Rows) png_write_row(Png, Row.data());
  png_write_end(Png, Info);
  png_destroy_write_struct(&Png, &Info);
  return Out;
}

// Every pixel as expected (alpha only where the buffer has it) and the row padding zeroed.
void ExpectPicture(const TPixelBuffer& Pixels, bool Grey, const std::string& Name) {
  ASSERT_EQ(Pixels.Width, Side) << Name;
  ASSERT_EQ(Pixels.Height, Side) << Name;
  // Channels is 3 for Bgr and 4 for Bgra, so alpha is compared only when the buffer carries it.
  // C's B, G, R, A order matches the buffer's.
  const size_t Channels = Pixels.Channels();
  for (uint32_t Y = 0; Y < Side; ++Y) {
    for (uint32_t X = 0; X < Side; ++X) {
      const TBgra C = Colour(X, Y, Grey);
      for (size_t I = 0; I < Channels; ++I)
        ASSERT_EQ(Pixels.Row(Y)[X * Channels + I], C[I]) << Name << " at " << X << "," << Y << " channel " << I;
    }
    // The bytes from Side * Channels up to Stride are row padding, and each must be 0. Together
    // with the 0xAA pre-fill in the first test, this catches a decoder that leaves stale bytes
    // behind.
    for (size_t I = Side * Channels; I < Pixels.Stride; ++I) ASSERT_EQ(Pixels.Row(Y)[I], 0) << Name << " padding";
  }
}

// The chunk of type Type: where its data starts and how long it is.
std::pair<size_t, size_t> FindChunk(const TBytes& Png, const char* Type) {
  // Chunks begin after the 8-byte signature. Each chunk is a 4-byte length, a 4-byte type, its
  // data and a 4-byte CRC, so the next one starts 12 + Length further on. For example, IHDR at 8
  // with length 13 puts the next chunk at 33. Only the first chunk of the given type is found.
  for (size_t Pos = 8; Pos + 8 <= Png.size();) {
    const uint32_t Length = LoadBE32(Png.data() + Pos);
    if (std::memcmp(Png.data() + Pos + 4, Type, 4) == 0) return {Pos + 8, Length};
    Pos += 12 + Length;
  }
  ADD_FAILURE() << "no " << Type;
  return {0, 0};
}

TCodecResult Decode(const TBytes& Png, TSourceInfo& Info, TPixelBuffer& Pixels, uint64_t Limit = NoLimit) {
  return DecodePng(Png.data(), Png.size(), Limit, Info, Pixels);
}

TEST(CodecPng, EachColourTypeAndDepthDecodesToItsValues) {
  const struct {
    const char* Name;
    TPngSource Source;
    TColourModel Model;
    bool Alpha;
  } Cases[] = {
      {"grey 8", {PNG_COLOR_TYPE_GRAY, 8}, TColourModel::Grey, false},
      {"grey 16", {PNG_COLOR_TYPE_GRAY, 16}, TColourModel::Grey, false},
      {"grey + alpha 8", {PNG_COLOR_TYPE_GRAY_ALPHA, 8}, TColourModel::Grey, true},
      {"grey + alpha 16, interlaced", {PNG_COLOR_TYPE_GRAY_ALPHA, 16, true}, TColourModel::Grey, true},
      {"palette", {PNG_COLOR_TYPE_PALETTE, 8}, TColourModel::Palette, false},
      {"palette with tRNS", {PNG_COLOR_TYPE_PALETTE, 8, false, true}, TColourModel::Palette, true},
      {"RGB 8", {PNG_COLOR_TYPE_RGB, 8}, TColourModel::Rgb, false},
      {"RGB 8 interlaced", {PNG_COLOR_TYPE_RGB, 8, true}, TColourModel::Rgb, false},
      {"RGB 16", {PNG_COLOR_TYPE_RGB, 16}, TColourModel::Rgb, false},
      {"RGBA 8", {PNG_COLOR_TYPE_RGB_ALPHA, 8}, TColourModel::Rgb, true},
      {"RGBA 16 interlaced", {PNG_COLOR_TYPE_RGB_ALPHA, 16, true}, TColourModel::Rgb, true},
  };
  for (const auto& C : Cases) {
    const TBytes Png = WriteSourcePng(C.Source);
    TSourceInfo Info;
    TPixelBuffer Pixels;
    // A reused buffer's old bytes must not survive in the padding.
    Pixels.Reset(Side, Side, C.Alpha ? TPixelLayout::Bgra : TPixelLayout::Bgr);
    // Every byte, padding included, starts as 0xAA, so a decoder that reused the buffer without
    // clearing its padding fails in ExpectPicture.
    std::fill(Pixels.Bytes.begin(), Pixels.Bytes.end(), uint8_t(0xAA));
    // Nothing may reach fd 2 during the decode.
    const std::string Stderr = CaptureStderr([&] { EXPECT_TRUE(Decode(Png, Info, Pixels).Ok()) << C.Name; });
    EXPECT_EQ(Stderr, "") << C.Name;
    EXPECT_EQ(Pixels.Layout, C.Alpha ? TPixelLayout::Bgra : TPixelLayout::Bgr) << C.Name;
    EXPECT_EQ(Info.Alpha, C.Alpha) << C.Name;
    EXPECT_EQ(Info.Model, C.Model) << C.Name;
    // The reported depth is the file's own, 16 in the 16-bit cases, even though the pixels always
    // arrive at 8 bits.
    EXPECT_EQ(Info.BitsPerChannel, C.Source.Depth) << C.Name;
    EXPECT_EQ(Info.Format, TImageFormat::Png) << C.Name;
    EXPECT_EQ(Info.Width, Side) << C.Name;
    ExpectPicture(Pixels, C.Model == TColourModel::Grey, C.Name);
  }
}

TEST(CodecPng, ProfileAndOrientationComeFromIccpAndExif) {
  // Uses Ghostscript's sRGB profile from the system; the test stops here if that file is missing
  // or empty.
  const TBytes Icc = ReadFileBytes("/usr/share/color/icc/ghostscript/srgb.icc");
  ASSERT_FALSE(Icc.empty());
  const TBytes Exif = imagefile_fixtures::MakeExif({.Orientation = 6}).Tiff;
  TSourceInfo Info;
  TPixelBuffer Pixels;
  ASSERT_TRUE(Decode(WriteSourcePng({.Icc = Icc, .Exif = Exif}), Info, Pixels).Ok());
  EXPECT_EQ(Info.Icc, Icc);
  EXPECT_EQ(Info.Orientation, 6);
  TSourceInfo Plain;
  // With neither iCCP nor eXIf present, the profile is empty and the orientation falls back to 1.
  ASSERT_TRUE(Decode(WriteSourcePng({}), Plain, Pixels).Ok());
  EXPECT_TRUE(Plain.Icc.empty());
  EXPECT_EQ(Plain.Orientation, 1);
}

TEST(CodecPng, RefusesMoreThanTheLimitFromTheHeaderBeforeAnyBuffer) {
  // A small file's header claiming 17,000 x 17,000 (289 megapixels, under the default limit: the
  // test's limit is lower).
  const TBytes Small = WriteSourcePng({});
  // Keeps the signature, puts in a 17,000 x 17,000 IHDR, then copies everything after the original
  // IHDR, which ends at byte 33 (8 + 4 + 4 + 13 + 4).
  TBytes Huge(Small.begin(), Small.begin() + 8);
  imagefile_fixtures::Append(Huge, imagefile_fixtures::PngHeader(17000, 17000));
  Huge.insert(Huge.end(), Small.begin() + 33, Small.end());
  // 17,000 * 17,000 = 289,000,000, well over this 100,000,000.
  constexpr uint64_t Limit = 100'000'000;
  const struct {
    const char* Name;
    const TBytes& Png;
    uint64_t Limit;
    TProblem Expected;
  } Cases[] = {
      {"17000 x 17000, a few KB", Huge, Limit, TProblem::TooManyPixels},
      {"one pixel over", Small, Side * Side - 1, TProblem::TooManyPixels},
      {"exactly at the limit", Small, Side * Side, TProblem::None},
  };
  // The limit is inclusive: 81 pixels pass at a limit of 81 and fail at a limit of 80.
  for (const auto& C : Cases) {
    TSourceInfo Info;
    TPixelBuffer Pixels;
    const std::string Stderr = CaptureStderr([&] { EXPECT_EQ(Decode(C.Png, Info, Pixels, C.Limit).Problem, C.Expected) << C.Name; });
    EXPECT_EQ(Stderr, "") << C.Name;
    if (C.Expected == TProblem::TooManyPixels) {
      // A capacity of 0 shows that no memory was reserved at all, not merely that the size stayed
      // 0.
      EXPECT_EQ(Pixels.Bytes.capacity(), 0u) << C.Name;
    }
  }
  TSourceInfo Info;
  TPixelBuffer Pixels;
  // Even when refused, the header's dimensions are still reported in Info.
  Decode(Huge, Info, Pixels, Limit);
  EXPECT_EQ(Info.Width, 17000u);
  EXPECT_EQ(Info.Height, 17000u);
}

TEST(CodecPng, AFewKilobytesClaimingMillionsOfPixelsFailBeforeAnyBuffer) {
  // 17,000 x 17,000 is under the default limit: the image data is too little for it, or the file
  // is cut; either is known from the chunks' lengths before anything is allocated.
  const TBytes Small = WriteSourcePng({});
  TBytes Huge(Small.begin(), Small.begin() + 8);
  imagefile_fixtures::Append(Huge, imagefile_fixtures::PngHeader(17000, 17000));
  Huge.insert(Huge.end(), Small.begin() + 33, Small.end());
  const struct {
    const char* Name;
    TBytes Png;
    TProblem Expected;
  } Cases[] = {
      {"whole", Huge, TProblem::Corrupt},
      {"without IEND", imagefile_fixtures::Cut(Huge, Huge.size() - 12), TProblem::Truncated},
      {"cut inside IDAT", imagefile_fixtures::Cut(Huge, Huge.size() - 20), TProblem::Truncated},
  };
  for (const auto& C : Cases) {
    TSourceInfo Info;
    TPixelBuffer Pixels;
    const std::string Stderr = CaptureStderr([&] { EXPECT_EQ(Decode(C.Png, Info, Pixels).Problem, C.Expected) << C.Name; });
    EXPECT_EQ(Stderr, "") << C.Name;
    EXPECT_EQ(Pixels.Bytes.capacity(), 0u) << C.Name;
  }
  // A large image that compresses as well as deflate allows still decodes.
  TPixelBuffer Flat;
  // 4000 x 3000 is 12,000,000 pixels, 36,000,000 bytes of a single value. This checks that a very
  // high compression ratio alone is not refused.
  Flat.Reset(4000, 3000, TPixelLayout::Bgr);
  std::fill(Flat.Bytes.begin(), Flat.Bytes.end(), uint8_t(0x40));
  TBytes Png;
  ASSERT_TRUE(EncodePng(Flat, {.Format = TImageFormat::Png}, Png).Ok());
  TSourceInfo Info;
  TPixelBuffer Pixels;
  EXPECT_TRUE(Decode(Png, Info, Pixels).Ok());
  // Comparing whole Bytes also compares the rows' padding.
  EXPECT_EQ(Pixels.Bytes, Flat.Bytes);
}

// A PNG whose chunk Type holds Data instead, its CRC right.
TBytes ReplaceChunk(const TBytes& Png, const char* Type, const TBytes& Data) {
  // At - 8 is where the chunk's length field starts. At + Length + 4 skips the old data and its
  // CRC, so the rest of the file follows the new chunk, whose CRC is correct for Data.
  const auto [At, Length] = FindChunk(Png, Type);
  TBytes Out(Png.begin(), Png.begin() + long(At - 8));
  imagefile_fixtures::Append(Out, imagefile_fixtures::PngChunk(Type, Data));
  Out.insert(Out.end(), Png.begin() + long(At + Length + 4), Png.end());
  return Out;
}

TEST(CodecPng, DamagedFilesFailInLibpngsWordsWithNothingOnStderr) {
  const TBytes Png = WriteSourcePng({.ColourType = PNG_COLOR_TYPE_RGB_ALPHA, .Interlaced = true});
  const auto [Idat, IdatLength] = FindChunk(Png, "IDAT");
  const TBytes IdatData(Png.begin() + long(Idat), Png.begin() + long(Idat + IdatLength));
  TBytes BadCrc = Png;
  // Idat + IdatLength is the first byte of IDAT's CRC, so only the chunk's check fails, not its
  // contents.
  BadCrc[Idat + IdatLength] ^= 0x55;
  ASSERT_GT(IdatData.size(), 8u);
  TBytes BadAdler = IdatData;
  // A zlib stream ends with its Adler-32, so this damages only the checksum. ReplaceChunk gives
  // the chunk a correct CRC, so only zlib notices the fault.
  BadAdler[BadAdler.size() - 1] ^= 0xFF;  // zlib's checksum over the image data
  TBytes BadDeflate = IdatData;
  // Byte 2 is the first byte after the 2-byte zlib header. Setting bits 1 and 2 of the first
  // deflate block header selects the reserved block type 3.
  BadDeflate[2] = 0xFF;  // an invalid block type
  const struct {
    const char* Name;
    TBytes Data;
    TProblem Expected;
    const char* Words;
  } Cases[] = {
      {"cut inside IDAT", imagefile_fixtures::Cut(Png, Idat + IdatLength / 2), TProblem::Truncated, ""},
      {"cut after the header", imagefile_fixtures::Cut(Png, 40), TProblem::Truncated, ""},
      {"IEND missing", imagefile_fixtures::Cut(Png, Png.size() - 12), TProblem::Truncated, ""},
      {"IDAT's CRC wrong", BadCrc, TProblem::Corrupt, "CRC error"},
      {"zlib's check wrong", ReplaceChunk(Png, "IDAT", BadAdler), TProblem::Corrupt, "incorrect data check"},
      {"deflate data broken", ReplaceChunk(Png, "IDAT", BadDeflate), TProblem::Corrupt, "IDAT"},
      {"an ancillary chunk's CRC wrong", [&] {
         TBytes P = WriteSourcePng({.Exif = imagefile_fixtures::MakeExif({.Orientation = 3}).Tiff});
         // Flipping the first data byte of eXIf makes its CRC mismatch. The test expects a fault
         // in this ancillary chunk to fail the whole file.
         P[FindChunk(P, "eXIf").first] ^= 1;
         return P;
       }(), TProblem::Corrupt, "CRC error"},
  };
  for (const auto& C : Cases) {
    TSourceInfo Info;
    TPixelBuffer Pixels;
    TCodecResult Result;
    const std::string Stderr = CaptureStderr([&] { Result = Decode(C.Data, Info, Pixels); });
    EXPECT_EQ(Result.Problem, C.Expected) << C.Name << ": " << Result.Detail;
    // find("") is always 0, so the truncation cases are checked only for their problem.
    EXPECT_NE(Result.Detail.find(C.Words), std::string::npos) << C.Name << ": " << Result.Detail;
    EXPECT_EQ(Stderr, "") << C.Name;
  }
}

TEST(CodecPng, AWarningAboutMetadataOnlyIsNoFailure) {
  // An iCCP chunk whose profile is no ICC profile: libpng warns and drops it; the pixels are whole.
  TBytes Profile(200, 0x11);
  // compressBound gives room enough; compress then lowers Size to the stream's real length, which
  // is what gets copied.
  uLongf Size = compressBound(uLong(Profile.size()));
  TBytes Compressed(Size);
  ASSERT_EQ(compress(Compressed.data(), &Size, Profile.data(), uLong(Profile.size())), Z_OK);
  // An iCCP chunk's data is a profile name, its NUL terminator, a compression method byte (0 for
  // zlib) and then the zlib stream.
  TBytes Chunk = imagefile_fixtures::Bytes(std::string("bad\0\0", 5));
  Chunk.insert(Chunk.end(), Compressed.begin(), Compressed.begin() + long(Size));
  const TBytes Source = WriteSourcePng({});
  // Inserted straight after IHDR, before IDAT, where iCCP is allowed.
  TBytes Png(Source.begin(), Source.begin() + 33);  // signature and IHDR
  imagefile_fixtures::Append(Png, imagefile_fixtures::PngChunk("iCCP", Chunk));
  Png.insert(Png.end(), Source.begin() + 33, Source.end());
  TSourceInfo Info;
  TPixelBuffer Pixels;
  TCodecResult Result;
  const std::string Stderr = CaptureStderr([&] { Result = Decode(Png, Info, Pixels); });
  EXPECT_TRUE(Result.Ok()) << Result.Detail;
  EXPECT_EQ(Stderr, "");
  EXPECT_TRUE(Info.Icc.empty());
  // Said once, for the file's line.
  EXPECT_NE(Result.Detail.find("iCCP"), std::string::npos) << Result.Detail;
  // The profile was dropped, but every pixel and the padding are still checked.
  ExpectPicture(Pixels, false, "with a broken profile");
}

TEST(CodecPng, WritesBgrAsRgbAndBgraAsRgbaThatReadBackTheSameEveryTime) {
  const TBytes Icc = ReadFileBytes("/usr/share/color/icc/ghostscript/srgb.icc");
  for (const bool Alpha : {false, true}) {
    TSourceInfo Info;
    TPixelBuffer Source;
    ASSERT_TRUE(Decode(WriteSourcePng({.ColourType = Alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB}), Info, Source).Ok());
    // A null profile writes no iCCP; the second pass embeds the sRGB file.
    for (const std::vector<uint8_t>* Profile : {static_cast<const std::vector<uint8_t>*>(nullptr), &Icc}) {
      const TEncodeSettings Settings{.Format = TImageFormat::Png, .Icc = Profile};
      TBytes First, Second;
      ASSERT_TRUE(EncodePng(Source, Settings, First).Ok());
      ASSERT_TRUE(EncodePng(Source, Settings, Second).Ok());
      // Two encodes of the same buffer must give identical bytes.
      EXPECT_EQ(First, Second);
      TSourceInfo Back;
      TPixelBuffer Pixels;
      ASSERT_TRUE(Decode(First, Back, Pixels).Ok());
      EXPECT_EQ(Back.Alpha, Alpha);
      EXPECT_EQ(Back.Model, TColourModel::Rgb);
      EXPECT_EQ(Back.BitsPerChannel, 8);
      EXPECT_EQ(Back.Icc, Profile ? Icc : TBytes());
      // The written and reread pixels, padding included, must match the decoded source.
      EXPECT_EQ(Pixels.Bytes, Source.Bytes);
      // No time stamp or other chunk that would change from run to run.
      for (const char* Chunk : {"tIME", "tEXt", "zTXt", "iTXt"})
        EXPECT_EQ(std::search(First.begin(), First.end(), Chunk, Chunk + 4), First.end()) << Chunk;
    }
  }
}

TEST(CodecPng, DecodingTwiceGivesTheSameBytes) {
  // A palette with tRNS takes the palette-expansion and alpha path, so the same file is decoded
  // twice into Bgra.
  const TBytes Png = WriteSourcePng({.ColourType = PNG_COLOR_TYPE_PALETTE, .Transparency = true});
  TSourceInfo Info;
  TPixelBuffer First, Second;
  ASSERT_TRUE(Decode(Png, Info, First).Ok());
  ASSERT_TRUE(Decode(Png, Info, Second).Ok());
  EXPECT_EQ(First.Bytes, Second.Bytes);
}

}  // namespace
