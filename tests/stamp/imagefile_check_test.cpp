// Format sniffing, header sizes and the pixel limit, and the structure checks that tell a whole image
// from one cut short or broken, for every format lumstamp reads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imagefile/ImageCheck.h"
#include "tests/stamp/imagefile_fixtures.h"

using namespace imagefile;
using namespace imagefile_fixtures;

namespace {

// Pixel limit used when a case sets none; only the deliberately huge fixtures exceed it.
constexpr uint64_t DefaultLimit = 300'000'000;

// Writes Value into four bytes at Offset in the chosen order; 100000 (0x000186A0) becomes 00 01 86
// A0 big-endian and A0 86 01 00 little-endian. Data must already hold Offset + 4 bytes.
void SetU32(TBytes& Data, size_t Offset, uint32_t Value, bool BigEndian) {
  for (int I = 0; I < 4; ++I) Data[Offset + (BigEndian ? 3 - I : I)] = uint8_t(Value >> (8 * I));
}

// Starts from the fixture's default spec and lets a capture-less lambda change it before the JPEG
// is built.
TBytes JpegWith(void (*Change)(TJpegSpec&)) {
  TJpegSpec Spec;
  Change(Spec);
  return MakeJpeg(Spec);
}

// A JPEG whose EXIF block carries a thumbnail that is itself a complete JPEG, end marker included.
TBytes JpegWithThumbnail() {
  // The thumbnail's own end marker then sits inside the main image's EXIF segment, so a check that
  // stopped at the first FF D9 would take a cut file for a whole one.
  TExifSpec Exif;
  Exif.Orientation = 6;
  TJpegSpec Thumb;
  Thumb.Jfif = false;
  Exif.Thumbnail = MakeJpeg(Thumb);
  TJpegSpec Spec;
  Spec.Apps.push_back(ExifSegment(MakeExif(Exif).Tiff));
  return MakeJpeg(Spec);
}

// One expectation for Check, filled by position, so a case giving Orientation must also give Width
// and Height. Width 0 skips the size checks; Orientation 1 and MultiFrame false are what a file
// without those properties must report; Limit defaults to DefaultLimit.
struct TCase {
  std::string Name;
  TBytes Data;
  TProblem Expected;
  uint32_t Width = 0, Height = 0;
  uint16_t Orientation = 1;
  bool MultiFrame = false;
  uint64_t Limit = DefaultLimit;
};

void Check(const std::vector<TCase>& Cases) {
  for (const TCase& C : Cases) {
    THeaderInfo Info;
    // Info is fresh for every case, so the values seen after a refusal are THeaderInfo's own
    // defaults or whatever InspectImage set before refusing.
    EXPECT_EQ(InspectImage(C.Data.data(), C.Data.size(), C.Limit, Info), C.Expected) << C.Name;
    // Size is compared only when the case gives a width, since files refused before their header
    // is read report none; Orientation and MultiFrame are always compared.
    if (C.Width) {
      EXPECT_EQ(Info.Width, C.Width) << C.Name;
      EXPECT_EQ(Info.Height, C.Height) << C.Name;
    }
    EXPECT_EQ(Info.Orientation, C.Orientation) << C.Name;
    EXPECT_EQ(Info.MultiFrame, C.MultiFrame) << C.Name;
  }
}

TEST(ImageFormat, SniffsEachFormatFromItsFirstBytesOnly) {
  const TBytes Jpeg = MakeJpeg({});
  // Each format is judged from its first bytes: three bytes of JPEG and WebP's 12-byte RIFF header
  // suffice, while two JPEG bytes, an 11-byte RIFF prefix, a WAVE container and text that merely
  // starts with BM do not. The six ICO bytes are reserved 0, type 1, one image. FormatName's text
  // is checked too.
  const struct {
    TBytes Data;
    TImageFormat Format;
    const char* Name;
  } Cases[] = {
      {Jpeg, TImageFormat::Jpeg, "JPEG"},
      {Cut(Jpeg, 3), TImageFormat::Jpeg, "JPEG"},
      {MakePng(1, 1), TImageFormat::Png, "PNG"},
      {MakeBmp(1, 1), TImageFormat::Bmp, "BMP"},
      {MakeGif(1, 1, {{1, 1}}), TImageFormat::Gif, "GIF"},
      {MakeTiff(false, 1, 1), TImageFormat::Tiff, "TIFF"},
      {MakeTiff(true, 1, 1), TImageFormat::Tiff, "TIFF"},
      {{0, 0, 1, 0, 1, 0}, TImageFormat::Ico, "ICO"},
      {MakeWebp({}), TImageFormat::WebP, "WebP"},
      {Cut(MakeWebp({}), 12), TImageFormat::WebP, "WebP"},
      {Bytes("RIFF\x24\0\0\0WAVEfmt "), TImageFormat::Unknown, "unknown"},
      {Bytes("RIFF\x24\0\0\0WEB"), TImageFormat::Unknown, "unknown"},
      {Bytes("BM is how this text starts, not a bitmap"), TImageFormat::Unknown, "unknown"},
      {Bytes("hello, world\n"), TImageFormat::Unknown, "unknown"},
      {Cut(Jpeg, 2), TImageFormat::Unknown, "unknown"},
      {{}, TImageFormat::Unknown, "unknown"},
  };
  for (const auto& C : Cases) {
    // The size printed tells apart cases that share a name.
    EXPECT_EQ(SniffFormat(C.Data.data(), C.Data.size()), C.Format) << C.Name << " of " << C.Data.size();
    EXPECT_STREQ(FormatName(C.Format), C.Name);
  }
}

TEST(InspectImage, EmptyAndTextFilesAreNotImages) {
  // Empty input is its own problem, separate from bytes that match no format whatever the file is
  // named.
  Check({
      {"empty", {}, TProblem::Empty},
      {"text named .jpg", Bytes("Dear diary, today I took a photo.\n"), TProblem::NotAnImage},
  });
}

TEST(InspectImage, JpegIsWholeOnlyWithTheMainImagesEndMarker) {
  const TBytes Jpeg = MakeJpeg({});
  const TBytes WithThumbnail = JpegWithThumbnail();
  // Offset FindScan gives for the scan segment; the cuts and insertions below are placed relative
  // to it.
  const size_t Scan = FindScan(Jpeg);
  // A file is whole only once the main image's end marker follows its scans; stray bytes between
  // segments are tolerated, any cut is Truncated and keeps the size once the frame header is read,
  // and misordered or malformed structure is Corrupt. Height 0 leaves the height to a DNL marker,
  // which is Unsupported. The cut thumbnail file still reports orientation 6.
  Check({
      {"whole", Jpeg, TProblem::None, 16, 8},
      {"progressive: several scans", JpegWith([](TJpegSpec& S) { S.Scans = 3; }), TProblem::None, 16, 8},
      {"stray bytes between segments", [&] {
         TBytes J = Jpeg;
         // Two zero bytes just before the scan segment must not make the file fail.
         J.insert(J.begin() + Scan, {0x00, 0x00});
         return J;
       }(), TProblem::None, 16, 8},
      {"thumbnail whole, main image cut after it", Cut(WithThumbnail, FindScan(WithThumbnail)),
       TProblem::Truncated, 16, 8, 6},
      {"header alone", Cut(Jpeg, Scan + 8), TProblem::Truncated, 16, 8},
      {"cut in the scan", Cut(Jpeg, Jpeg.size() - 6), TProblem::Truncated, 16, 8},
      {"cut before the end marker's second byte", Cut(Jpeg, Jpeg.size() - 1), TProblem::Truncated, 16, 8},
      {"cut inside a segment", Cut(Jpeg, 30), TProblem::Truncated},
      {"no end marker", JpegWith([](TJpegSpec& S) { S.EndMarker = false; }), TProblem::Truncated, 16, 8},
      {"end marker before any scan", [&] {
         TBytes J = Cut(Jpeg, Scan);
         // An end marker in place of the scan: the file does end, but with no image data, so it is
         // Corrupt rather than Truncated.
         Append(J, {0xFF, 0xD9});
         return J;
       }(), TProblem::Corrupt, 16, 8},
      {"a table's segment length below 2", [&] {
         // Bytes 22 and 23 hold that segment's big-endian length; 1 is below the 2 bytes the
         // length field itself takes.
         TBytes J = Jpeg;
         J[23] = 1;  // the DQT segment's length (an application segment's would read as empty, as libjpeg reads it)
         J[22] = 0;
         return J;
       }(), TProblem::Corrupt},
      {"scan before the frame header", [] {
         TBytes J{0xFF, 0xD8};
         // A start of image followed straight by a scan segment, with no frame header to give its
         // size.
         Append(J, JpegSegment(0xDA, {1, 1, 0, 0, 0x3F, 0}));
         Append(J, {0x12, 0xFF, 0xD9});
         return J;
       }(), TProblem::Corrupt},
      {"height left to a DNL marker", JpegWith([](TJpegSpec& S) { S.Height = 0; }), TProblem::Unsupported},
  });
}

TEST(InspectImage, OrientationComesFromTheFirstExifBlockInEitherByteOrder) {
  // Builds a default JPEG whose single APP segment carries an EXIF block with the given byte order
  // and orientation.
  const auto JpegWithOrientation = [](bool Big, int Orientation) {
    TExifSpec Exif;
    Exif.BigEndian = Big;
    Exif.Orientation = Orientation;
    TJpegSpec Spec;
    Spec.Apps.push_back(ExifSegment(MakeExif(Exif).Tiff));
    return MakeJpeg(Spec);
  };
  // Orientation is read in either byte order from JPEG APP segments, PNG eXIf, TIFF files and WebP
  // EXIF chunks, with or without the leading "Exif" identifier; an out-of-range 9, a missing entry
  // or a broken block gives 1 without failing the image, and only the first of two eXIf chunks
  // counts.
  Check({
      {"little-endian 6", JpegWithOrientation(false, 6), TProblem::None, 16, 8, 6},
      {"big-endian 8", JpegWithOrientation(true, 8), TProblem::None, 16, 8, 8},
      {"big-endian 3", JpegWithOrientation(true, 3), TProblem::None, 16, 8, 3},
      {"out of range", JpegWithOrientation(false, 9), TProblem::None, 16, 8, 1},
      {"no Orientation entry", JpegWithOrientation(true, 0), TProblem::None, 16, 8, 1},
      {"broken EXIF block", [] {
         TJpegSpec Spec;
         // The first directory offset in this block points far past its eight bytes, so reading
         // must give up and keep 1.
         Spec.Apps.push_back(ExifSegment(Bytes("II*\0\xFF\xFF\xFF\x7F")));
         return MakeJpeg(Spec);
       }(), TProblem::None, 16, 8, 1},
      {"PNG eXIf 6 little-endian", MakePng(3, 2, {PngChunk("eXIf", MakeExif({.Orientation = 6}).Tiff)}),
       TProblem::None, 3, 2, 6},
      {"PNG, the first eXIf of two",
       MakePng(3, 2, {PngChunk("eXIf", MakeExif({.BigEndian = true, .Orientation = 8}).Tiff),
                      PngChunk("eXIf", MakeExif({.Orientation = 3}).Tiff)}),
       TProblem::None, 3, 2, 8},
      {"PNG eXIf without an Orientation entry", MakePng(3, 2, {PngChunk("eXIf", MakeExif({}).Tiff)}),
       TProblem::None, 3, 2, 1},
      {"TIFF 5 little-endian", MakeTiff(false, 3, 2, 5), TProblem::None, 3, 2, 5},
      {"TIFF 7 big-endian", MakeTiff(true, 3, 2, 7), TProblem::None, 3, 2, 7},
      {"WebP EXIF chunk 6", MakeWebp({.Extended = true, .Exif = MakeExif({.Orientation = 6}).Tiff}),
       TProblem::None, 16, 8, 6},
      {"WebP EXIF chunk with JPEG's identifier, big-endian 8", [] {
         // "Exif" and two zero bytes, the identifier JPEG's APP1 segment carries before the TIFF
         // header.
         TBytes Exif = Bytes(std::string("Exif\0\0", 6));
         Append(Exif, MakeExif({.BigEndian = true, .Orientation = 8}).Tiff);
         return MakeWebp({.Extended = true, .Exif = Exif});
       }(), TProblem::None, 16, 8, 8},
  });
}

TEST(InspectImage, APngsPaletteSizeIsTheColoursOfItsPlteChunk) {
  // PaletteSize counts three bytes per colour: 9 bytes give 3, 768 give 256, and no PLTE gives 0.
  for (const auto& [Colours, Png] : std::vector<std::pair<uint32_t, TBytes>>{
           {0, MakePng(3, 2)},
           {3, MakePng(3, 2, {PngChunk("PLTE", TBytes(9, 0x80))})},
           {256, MakePng(3, 2, {PngChunk("PLTE", TBytes(768, 0x80))})}}) {
    THeaderInfo Info;
    EXPECT_EQ(InspectImage(Png.data(), Png.size(), DefaultLimit, Info), TProblem::None);
    EXPECT_EQ(Info.PaletteSize, Colours);
  }
}

TEST(InspectImage, RefusesMoreThanTheLimitFromTheHeaderAlone) {
  // Each oversized file holds its header only: nothing past it is needed to refuse it.
  const TBytes HugeJpeg = Cut(JpegWith([](TJpegSpec& S) { S.Width = S.Height = 65535; }), 200);
  // PNG signature and IHDR only.
  TBytes HugePng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Append(HugePng, PngHeader(100000, 100000));
  // The 54 bytes of a BMP's file and info headers; width at 18 and height at 22 are overwritten,
  // the height negative as a top-down bitmap stores it, and 100000 is still reported as the
  // height.
  TBytes HugeBmp = Cut(MakeBmp(1, 1), 54);
  SetU32(HugeBmp, 18, 100000, false);
  SetU32(HugeBmp, 22, uint32_t(-100000), false);
  TBytes HugeTiff = MakeTiff(true, 2, 2);
  SetU32(HugeTiff, 18, 100000, true);  // ImageWidth's value
  SetU32(HugeTiff, 30, 100000, true);  // ImageLength's value
  // GIF's 13 bytes are its 6-byte signature and 7-byte screen descriptor; a first frame larger
  // than its 1 x 1 screen is refused without a reported size. The WebP cases use a limit of
  // 100'000'000: 17000 x 17000 is 289'000'000 and 16383 x 16383 is 268'402'689 pixels. 100 x 60 is
  // 6000 pixels, so a limit of 6000 passes and 5999 refuses.
  Check({
      {"JPEG", HugeJpeg, TProblem::TooManyPixels, 65535, 65535},
      {"PNG 100000 x 100000", HugePng, TProblem::TooManyPixels, 100000, 100000},
      {"BMP", HugeBmp, TProblem::TooManyPixels, 100000, 100000},
      {"GIF screen", Cut(MakeGif(65535, 65535, {{1, 1}}), 13), TProblem::TooManyPixels, 65535, 65535},
      {"GIF frame larger than its screen", MakeGif(1, 1, {{65535, 65535}}), TProblem::TooManyPixels},
      {"TIFF", HugeTiff, TProblem::TooManyPixels, 100000, 100000},
      {"WebP canvas 17000 x 17000", Cut(MakeWebp({.Width = 17000, .Height = 17000, .Extended = true}), 30),
       TProblem::TooManyPixels, 17000, 17000, 1, false, 100'000'000},
      {"WebP lossless 16383 x 16383", MakeWebp({.Width = 16383, .Height = 16383}), TProblem::TooManyPixels,
       16383, 16383, 1, false, 100'000'000},
      {"WebP lossy 16383 x 16383", MakeWebp({.Width = 16383, .Height = 16383, .Lossy = true}),
       TProblem::TooManyPixels, 16383, 16383, 1, false, 100'000'000},
      {"exactly at the limit", MakePng(100, 60), TProblem::None, 100, 60, 1, false, 6000},
      {"one pixel over", MakePng(100, 60), TProblem::TooManyPixels, 100, 60, 1, false, 5999},
  });
}

TEST(InspectImage, PngIsWholeOnlyWithItsChunksUpToIend) {
  const TBytes Png = MakePng(5, 3);
  // 8 signature bytes plus IHDR's 25 (4 length, 4 type, 13 data, 4 CRC), so the file ends before
  // any image data.
  TBytes AfterIhdr = Cut(Png, 8 + 25);
  // IDAT placed before IHDR, which must come first.
  TBytes IdatFirst = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Append(IdatFirst, PngChunk("IDAT", {1, 2, 3}));
  Append(IdatFirst, PngHeader(5, 3));
  Append(IdatFirst, PngChunk("IEND", {}));
  TBytes BadDepth = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Bit depth 4 with colour type 2 (RGB), a pairing PNG does not allow.
  Append(BadDepth, PngHeader(5, 3, 4, 2));
  TBytes Trailing = Png;
  // Bytes after IEND do not make the file fail.
  Append(Trailing, Bytes("trailing bytes after IEND"));
  // IEND is 12 bytes with no data, so cutting 12 removes it exactly and cutting 16 reaches into
  // the chunk before it. An acTL chunk marks the PNG as multi-frame.
  Check({
      {"whole", Png, TProblem::None, 5, 3},
      {"animated", MakePng(5, 3, {PngChunk("acTL", {0, 0, 0, 2, 0, 0, 0, 0})}), TProblem::None, 5, 3, 1, true},
      {"data after IEND", Trailing, TProblem::None, 5, 3},
      {"IEND missing", Cut(Png, Png.size() - 12), TProblem::Truncated, 5, 3},
      {"cut inside IEND's CRC", Cut(Png, Png.size() - 2), TProblem::Truncated, 5, 3},
      {"cut inside IDAT", Cut(Png, Png.size() - 16), TProblem::Truncated, 5, 3},
      {"signature and header only", AfterIhdr, TProblem::Truncated, 5, 3},
      {"header not first", IdatFirst, TProblem::Corrupt},
      {"RGB with 4 bits", BadDepth, TProblem::Corrupt},
      {"no image data", [] {
         // IHDR straight to IEND: the size is known, but with no IDAT the file is Corrupt.
         TBytes P = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
         Append(P, PngHeader(5, 3));
         Append(P, PngChunk("IEND", {}));
         return P;
       }(), TProblem::Corrupt, 5, 3},
  });
}

TEST(InspectImage, BmpGifAndTiffMustHoldTheirPixelData) {
  const TBytes Bmp = MakeBmp(5, 3), TopDown = MakeBmp(5, -3);
  const TBytes Gif = MakeGif(4, 2, {{4, 2}});
  const TBytes Tiff = MakeTiff(false, 6, 4), TiffBig = MakeTiff(true, 6, 4);
  // A negative BMP height is a top-down bitmap and still reports 3; cutting a BMP at 54 leaves
  // headers without pixels. A GIF ends with a one-byte trailer, and cutting 4 bytes lands in its
  // frame; a GIF without frames is Corrupt. Two GIF frames or three TIFF pages set MultiFrame. A
  // TIFF cut at 20 ends inside its directory before the size is read, and a BigTIFF header
  // (version 43) is Unsupported.
  Check({
      {"BMP", Bmp, TProblem::None, 5, 3},
      {"BMP top-down", TopDown, TProblem::None, 5, 3},
      {"BMP missing its last byte", Cut(Bmp, Bmp.size() - 1), TProblem::Truncated, 5, 3},
      {"BMP header alone", Cut(Bmp, 54), TProblem::Truncated, 5, 3},
      {"GIF", Gif, TProblem::None, 4, 2},
      {"GIF with two frames", MakeGif(4, 2, {{4, 2}, {2, 2}}), TProblem::None, 4, 2, 1, true},
      // Only the first frame is decoded: a later one's size is no reason to refuse the file.
      {"GIF with a later frame past the limit", MakeGif(4, 2, {{4, 2}, {65535, 65535}}), TProblem::None, 4, 2, 1, true},
      {"GIF without its trailer", Cut(Gif, Gif.size() - 1), TProblem::Truncated, 4, 2},
      {"GIF cut in a frame", Cut(Gif, Gif.size() - 4), TProblem::Truncated, 4, 2},
      {"GIF without frames", MakeGif(4, 2, {}), TProblem::Corrupt, 4, 2},
      {"TIFF", Tiff, TProblem::None, 6, 4},
      {"TIFF big-endian", TiffBig, TProblem::None, 6, 4},
      {"TIFF with three pages", MakeTiff(false, 6, 4, 0, 3), TProblem::None, 6, 4, 1, true},
      {"TIFF strip cut short", Cut(TiffBig, TiffBig.size() - 1), TProblem::Truncated, 6, 4},
      {"TIFF cut inside its IFD", Cut(Tiff, 20), TProblem::Truncated},
      {"BigTIFF", Bytes(std::string("II+\0\x08\0\0\0", 8)), TProblem::Unsupported},
  });
}

TEST(InspectImage, WebpIsWholeOnlyWithItsRiffContainerInTheFile) {
  const TBytes Lossless = MakeWebp({}), Lossy = MakeWebp({.Width = 300, .Height = 200, .Lossy = true});
  const TBytes Extended = MakeWebp({.Extended = true, .Exif = MakeExif({}).Tiff});
  TBytes Trailing = Lossless;
  Append(Trailing, Bytes("trailing bytes after the container"));
  TBytes ShortRiff = Lossless;  // the RIFF's size ends it inside its own chunk
  // Byte 4 is the low byte of the RIFF's little-endian size; 4 less makes the container end inside
  // its own first chunk.
  ShortRiff[4] -= 4;
  // A RIFF size of 22 covers "WEBP" (4) and one VP8X chunk (8 header + 10 data) and nothing else;
  // the zero side fields, stored minus one, give the 1 x 1 canvas reported before the missing
  // image chunk makes the file Corrupt.
  TBytes NoImage = Bytes("RIFF");
  Append(NoImage, {22, 0, 0, 0});
  Append(NoImage, Bytes("WEBP"));
  Append(NoImage, WebpChunk("VP8X", TBytes(10, 0)));
  TBytes NotAKeyFrame = Lossy;
  // Byte 20 starts the lossy frame tag, whose lowest bit set marks an interframe rather than a key
  // frame.
  NotAKeyFrame[20] |= 1;
  TBytes NotLossless = Lossless;
  // 0x2E replaces the lossless signature byte 0x2F.
  NotLossless[20] = 0x2E;
  TBytes OtherChunkFirst = Lossless;
  // The first chunk's tag becomes ICCP, so the file no longer opens with an image or VP8X chunk.
  std::memcpy(OtherChunkFirst.data() + 12, "ICCP", 4);
  // A one-frame animation is not MultiFrame. A cut at 30 keeps exactly the RIFF header and the
  // whole VP8X chunk, so the canvas size is known yet the file is Truncated; cuts at 16 and 22 end
  // before any size can be read. Data after the container is accepted.
  Check({
      {"lossless", Lossless, TProblem::None, 16, 8},
      {"lossy", Lossy, TProblem::None, 300, 200},
      {"extended", Extended, TProblem::None, 16, 8},
      {"animated, three frames", MakeWebp({.Extended = true, .Frames = 3}), TProblem::None, 16, 8, 1, true},
      {"animated, one frame", MakeWebp({.Extended = true, .Frames = 1}), TProblem::None, 16, 8},
      {"data after the container", Trailing, TProblem::None, 16, 8},
      {"missing its last byte", Cut(Lossless, Lossless.size() - 1), TProblem::Truncated, 16, 8},
      {"extended, cut after its header", Cut(Extended, 30), TProblem::Truncated, 16, 8},
      {"cut inside the first chunk's header", Cut(Lossless, 16), TProblem::Truncated},
      {"cut before the size", Cut(Lossless, 22), TProblem::Truncated},
      {"a chunk past the RIFF's end", ShortRiff, TProblem::Corrupt, 16, 8},
      {"no image chunk", NoImage, TProblem::Corrupt, 1, 1},
      {"lossy, not a key frame", NotAKeyFrame, TProblem::Corrupt},
      {"lossless, bad signature", NotLossless, TProblem::Corrupt},
      {"another chunk first", OtherChunkFirst, TProblem::Corrupt},
  });
}

}  // namespace
