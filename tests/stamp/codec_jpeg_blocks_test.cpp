// A JPEG edited by its blocks: every block outside the MCUs a drawing changes keeps its coefficients
// bit for bit, whatever the sampling, mode, restart interval or size; the drawn MCUs match a full
// decode-draw-encode within JPEG's own error; the source's markers travel as bytes without the EXIF
// thumbnail; broken sources fail in silence; the same input gives the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "imagefile/Bytes.h"
#include "imagefile/JpegHeader.h"
#include "imagefile/JpegReader.h"
#include "imagefile/codec/Formats.h"
#include "imagefile/codec/JpegBlocks.h"
#include "imagefile/codec/JpegEntropy.h"
#include "imagefile/codec/JpegScan.h"
#include "imagefile/codec/JpegSupport.h"
#include "tests/stamp/codec_support.h"
#include "tests/stamp/jpeg_coefficients.h"
#include "tests/stamp/imagefile_fixtures.h"

using namespace imagefile;
using namespace imagefile_fixtures;
using namespace jpeg_coefficients;

namespace {

constexpr uint64_t DefaultLimit = 300'000'000;

// How a fixture is coded: sampling of the first component (the others 1 x 1), grey or colour.
struct TCoding {
  const char* Name;
  int Components;  // 1: grey, 3: YCbCr
  int H, V;        // the luma's sampling factors
};
const TCoding Codings[] = {{"4:4:4", 3, 1, 1}, {"4:2:2", 3, 2, 1}, {"4:2:0", 3, 2, 2}, {"grey", 1, 1, 1}};

struct TMode {
  const char* Name;
  bool Progressive;
  unsigned RestartInterval;  // in MCUs, 0: none
};
const TMode Modes[] = {{"baseline", false, 0}, {"progressive", true, 0}, {"baseline, restart every 3 MCUs", false, 3}};

// A picture with detail in every block: diagonal bands and a ramp in each channel.
uint8_t Sample(uint32_t X, uint32_t Y, int Channel) {
  switch (Channel) {
    case 0: return uint8_t((X * 5 + Y * 3) & 255);
    case 1: return uint8_t(128 + 100 * std::sin(double(X) / 9.0) * std::cos(double(Y) / 7.0));
    default: return uint8_t(((X ^ Y) * 2 + 40) & 255);
  }
}

struct TSourceSpec {
  uint32_t Width = 203, Height = 131;  // not a multiple of any MCU
  TCoding Coding = Codings[2];
  TMode Mode = Modes[0];
  int Quality = 80;
  bool Optimised = false;  // Huffman tables
  // Tables of its own: the standard tables' symbols in reverse order, every symbol coded, none with
  // the code the standard or optimised tables would give it.
  bool ReversedTables = false;
  uint8_t (*Pixel)(uint32_t X, uint32_t Y, int Channel) = Sample;
  std::vector<std::pair<int, TBytes>> Markers;  // written after the header, in order
  TBytes Icc;
  bool Adobe = false;
};

TBytes MakeSource(const TSourceSpec& Spec) {
  jpeg_compress_struct C{};
  jpeg_error_mgr Errors{};
  C.err = jpeg_std_error(&Errors);
  jpeg_create_compress(&C);
  unsigned char* Buffer = nullptr;
  unsigned long Size = 0;
  jpeg_mem_dest(&C, &Buffer, &Size);
  C.image_width = Spec.Width;
  C.image_height = Spec.Height;
  C.input_components = 3;
  C.in_color_space = JCS_RGB;
  jpeg_set_defaults(&C);
  if (Spec.Coding.Components == 1) jpeg_set_colorspace(&C, JCS_GRAYSCALE);
  C.comp_info[0].h_samp_factor = Spec.Coding.H;
  C.comp_info[0].v_samp_factor = Spec.Coding.V;
  C.write_Adobe_marker = Spec.Adobe;
  jpeg_set_quality(&C, Spec.Quality, TRUE);
  C.restart_interval = Spec.Mode.RestartInterval;
  if (Spec.Mode.Progressive) jpeg_simple_progression(&C);
  C.optimize_coding = Spec.Optimised;
  if (Spec.ReversedTables)
    for (JHUFF_TBL* Table : {C.dc_huff_tbl_ptrs[0], C.dc_huff_tbl_ptrs[1], C.ac_huff_tbl_ptrs[0], C.ac_huff_tbl_ptrs[1]}) {
      int Symbols = 0;
      for (int Length = 1; Length <= 16; ++Length) Symbols += Table->bits[Length];
      std::reverse(Table->huffval, Table->huffval + Symbols);
    }
  jpeg_start_compress(&C, TRUE);
  for (const auto& [Marker, Payload] : Spec.Markers)
    jpeg_write_marker(&C, Marker, Payload.data(), unsigned(Payload.size()));
  if (!Spec.Icc.empty()) jpeg_write_icc_profile(&C, Spec.Icc.data(), unsigned(Spec.Icc.size()));
  std::vector<uint8_t> Row(size_t(Spec.Width) * 3);
  while (C.next_scanline < C.image_height) {
    for (uint32_t X = 0; X < Spec.Width; ++X)
      for (int Ch = 0; Ch < 3; ++Ch) Row[X * 3 + Ch] = Spec.Pixel(X, C.next_scanline, Ch);
    JSAMPROW Rows[1] = {Row.data()};
    jpeg_write_scanlines(&C, Rows, 1);
  }
  jpeg_finish_compress(&C);
  TBytes Out(Buffer, Buffer + Size);
  jpeg_destroy_compress(&C);
  std::free(Buffer);
  return Out;
}

// The test's drawing: an opaque rectangle of one colour, given in image coordinates.
struct TFill {
  TPixelRect Rect;
  TPixelRect Touched;  // what the editor is told the drawing may change; Rect when empty
  uint8_t Bgr[3] = {40, 220, 250};
  bool Stripes = false;  // only diagonal stripes 3 pixels wide, as glyph strokes: sharp edges everywhere
  int Calls = 0;
  TPixelRect Region;  // as the editor handed it over
};

void FillRect(TPixelBuffer& Pixels, uint32_t OriginX, uint32_t OriginY, const TPixelRect& Rect, const uint8_t* Bgr,
              bool Stripes = false) {
  for (uint32_t Y = 0; Y < Pixels.Height; ++Y)
    for (uint32_t X = 0; X < Pixels.Width; ++X) {
      const uint32_t Ix = OriginX + X, Iy = OriginY + Y;
      if (Ix < Rect.X || Iy < Rect.Y || Ix >= Rect.X + Rect.Width || Iy >= Rect.Y + Rect.Height) continue;
      if (Stripes && (Ix + Iy) / 3 % 2) continue;
      std::memcpy(Pixels.Row(Y) + X * 3, Bgr, 3);
    }
}

bool DrawFill(void* Context, TPixelBuffer& Pixels, const TPixelRect& Region) {
  TFill& Fill = *static_cast<TFill*>(Context);
  ++Fill.Calls;
  Fill.Region = Region;
  FillRect(Pixels, Region.X, Region.Y, Fill.Rect, Fill.Bgr, Fill.Stripes);
  return true;
}

struct TEdited {
  TCodecResult Result;
  TBytes Out;
  TJpegBlockStats Stats;
  std::string Stderr;
};

TEdited Edit(const TBytes& Source, TFill& Fill, bool KeepMetadata = true,
             TJpegHuffman Huffman = TJpegHuffman::AsTheSource, uint64_t Limit = DefaultLimit) {
  TEdited E;
  TJpegBlockEdit Settings;
  Settings.Touched = Fill.Touched.Width ? Fill.Touched : Fill.Rect;
  Settings.KeepMetadata = KeepMetadata;
  Settings.Huffman = Huffman;
  E.Stderr = codec_support::CaptureStderr([&] {
    E.Result = EditJpegBlocks(Source.data(), Source.size(), Limit, Settings, DrawFill, &Fill, E.Out, &E.Stats);
  });
  return E;
}

TPixelBuffer Decode(const TBytes& Data) {
  TSourceInfo Info;
  TPixelBuffer Pixels;
  EXPECT_TRUE(DecodeJpeg(Data.data(), Data.size(), DefaultLimit, Info, Pixels).Ok());
  return Pixels;
}

// The full path at the source's tables, made with libjpeg directly: the whole source decoded, the
// rectangle filled, and every pixel encoded again with the source's tables, sampling and colour space.
TBytes FullReencode(const TBytes& Source, const TFill& Fill) {
  TPixelBuffer Pixels = Decode(Source);
  FillRect(Pixels, 0, 0, Fill.Rect, Fill.Bgr, Fill.Stripes);
  jpeg_decompress_struct D{};
  jpeg_compress_struct C{};
  jpeg_error_mgr Errors{};
  D.err = C.err = jpeg_std_error(&Errors);
  jpeg_create_decompress(&D);
  jpeg_create_compress(&C);
  jpeg_mem_src(&D, Source.data(), static_cast<unsigned long>(Source.size()));
  jpeg_read_header(&D, TRUE);
  unsigned char* Buffer = nullptr;
  unsigned long Size = 0;
  jpeg_mem_dest(&C, &Buffer, &Size);
  jpeg_copy_critical_parameters(&D, &C);
  C.in_color_space = JCS_EXT_BGR;
  C.input_components = 3;
  jpeg_start_compress(&C, TRUE);
  while (C.next_scanline < C.image_height) {
    JSAMPROW Row = Pixels.Row(C.next_scanline);
    jpeg_write_scanlines(&C, &Row, 1);
  }
  jpeg_finish_compress(&C);
  TBytes Out(Buffer, Buffer + Size);
  jpeg_destroy_compress(&C);
  jpeg_destroy_decompress(&D);
  std::free(Buffer);
  return Out;
}

// [SECTION] Blocks

struct TPlace {
  const char* Name;
  TPixelRect Rect;
};
// On the 203 x 131 fixture: against the right and bottom edges (partial MCUs), across the
// bottom-right corner (the rectangle runs past the image), and inside, aligned to nothing.
const TPlace Places[] = {{"at the right edge", {170, 20, 33, 40}},
                         {"across the bottom-right corner", {185, 115, 60, 60}},
                         {"inside", {43, 37, 61, 29}}};

TEST(JpegBlocksEdit, OnlyTheMcusTheDrawingChangesDifferAndTheRestKeepTheirCoefficients) {
  for (const TCoding& Coding : Codings)
    for (const TMode& Mode : Modes)
      for (const TPlace& Place : Places) {
        SCOPED_TRACE(std::string(Coding.Name) + ", " + Mode.Name + ", " + Place.Name);
        TSourceSpec Spec;
        Spec.Coding = Coding;
        Spec.Mode = Mode;
        const TBytes Source = MakeSource(Spec);
        // The editor is told of a wider rectangle than is painted, as a mark's bounds are wider than its
        // glyphs: MCUs it decodes but the painting leaves alone keep their coefficients.
        TFill Fill;
        Fill.Rect = Place.Rect;
        const uint32_t Margin = 12;
        Fill.Touched = {Place.Rect.X - Margin, Place.Rect.Y - Margin, Place.Rect.Width + 2 * Margin,
                        Place.Rect.Height + 2 * Margin};
        const TEdited E = Edit(Source, Fill);
        ASSERT_TRUE(E.Result.Ok()) << E.Result.Detail;
        EXPECT_EQ(E.Stderr, "");
        EXPECT_EQ(Fill.Calls, 1);

        const TCoefficients Before = ReadCoefficients(Source), After = ReadCoefficients(E.Out);
        ASSERT_TRUE(Before.Ok && After.Ok);
        // The source's coding, as it was.
        EXPECT_EQ(After.Width, Before.Width);
        EXPECT_EQ(After.Height, Before.Height);
        EXPECT_EQ(After.Progressive, Mode.Progressive);
        EXPECT_EQ(After.RestartInterval, Mode.RestartInterval);
        ASSERT_EQ(After.Components, Coding.Components);
        for (int C = 0; C < After.Components; ++C) {
          EXPECT_EQ(After.Comps[C].H, Before.Comps[C].H);
          EXPECT_EQ(After.Comps[C].V, Before.Comps[C].V);
          EXPECT_EQ(After.Comps[C].Quant, Before.Comps[C].Quant);
        }

        // The region handed to the drawing: whole MCUs around what it may touch, clipped to the image.
        const TPixelRect& T = Fill.Touched;
        const uint32_t Uw = UnitWidth(Before), Uh = UnitHeight(Before);
        EXPECT_EQ(Fill.Region.X, T.X / Uw * Uw);
        EXPECT_EQ(Fill.Region.Y, T.Y / Uh * Uh);
        EXPECT_EQ(Fill.Region.X + Fill.Region.Width, std::min((T.X + T.Width + Uw - 1) / Uw * Uw, Before.Width));
        EXPECT_EQ(Fill.Region.Y + Fill.Region.Height, std::min((T.Y + T.Height + Uh - 1) / Uh * Uh, Before.Height));

        // Every block outside the MCUs under the rectangle is identical; every MCU the rectangle
        // covers whole was replaced.
        const std::set<TUnit> Differ = DifferingUnits(Before, After);
        const std::set<TUnit> Under = UnitsUnder(Before, Place.Rect, false);
        for (const TUnit& U : Differ)
          EXPECT_TRUE(Under.count(U)) << "MCU " << U.first << "," << U.second << " changed outside the drawing";
        for (const TUnit& U : UnitsUnder(Before, Place.Rect, true))
          EXPECT_TRUE(Differ.count(U)) << "MCU " << U.first << "," << U.second << " under the drawing kept";
        EXPECT_EQ(E.Stats.McusReplaced, Differ.size());
        EXPECT_EQ(E.Stats.McusDecoded, UnitsUnder(Before, T, false).size());
        EXPECT_LT(Under.size(), E.Stats.McusDecoded);
        EXPECT_EQ(E.Stats.Mcus, ((Before.Width + Uw - 1) / Uw) * ((Before.Height + Uh - 1) / Uh));
      }
}

// Against a full decode-draw-encode at the source's tables: the drawn pixels are encoded with the
// same tables either way, from the same decoded pixels, so the replaced MCUs hold the full path's
// coefficients, and their pixels are the full path's exactly where chroma upsampling (which reaches
// 2 pixels) reads only replaced MCUs. At their edge it also reads the neighbours, which the full path
// took through one more encoding: there the bound is that generation's own largest error, measured on
// the same image outside the drawing. Outside the replaced MCUs (and the 2 pixels upsampling reaches
// into them), the picture is the source's, pixel for pixel.
TEST(JpegBlocksEdit, TheDrawnMcusAreTheFullPathsAndTheRestIsTheSource) {
  constexpr uint32_t Reach = 2;
  for (const TCoding& Coding : Codings) {
    SCOPED_TRACE(Coding.Name);
    TSourceSpec Spec;
    Spec.Coding = Coding;
    const TBytes Source = MakeSource(Spec);
    TFill Fill;
    Fill.Rect = Places[2].Rect;
    const TEdited E = Edit(Source, Fill);
    ASSERT_TRUE(E.Result.Ok()) << E.Result.Detail;
    const TPixelBuffer Original = Decode(Source), Blocks = Decode(E.Out), Full = Decode(FullReencode(Source, Fill));
    const TCoefficients Before = ReadCoefficients(Source);
    const std::set<TUnit> Replaced = DifferingUnits(Before, ReadCoefficients(E.Out));
    ASSERT_FALSE(Replaced.empty());
    const uint32_t Uw = UnitWidth(Before), Uh = UnitHeight(Before);
    const auto IsReplaced = [&](int64_t X, int64_t Y) {
      X = std::clamp<int64_t>(X, 0, Original.Width - 1);
      Y = std::clamp<int64_t>(Y, 0, Original.Height - 1);
      return Replaced.count({uint32_t(X) / Uw, uint32_t(Y) / Uh}) > 0;
    };
    int Generation = 0, EdgeDifference = 0, InteriorDifference = 0, OutsideDifference = 0;
    for (uint32_t Y = 0; Y < Original.Height; ++Y)
      for (uint32_t X = 0; X < Original.Width; ++X) {
        bool AllReplaced = true, AnyReplaced = false;
        for (const int64_t Dy : {-int64_t(Reach), int64_t(0), int64_t(Reach)})
          for (const int64_t Dx : {-int64_t(Reach), int64_t(0), int64_t(Reach)}) {
            const bool R = IsReplaced(X + Dx, Y + Dy);
            AllReplaced = AllReplaced && R;
            AnyReplaced = AnyReplaced || R;
          }
        for (int Ch = 0; Ch < 3; ++Ch) {
          const int O = Original.Row(Y)[X * 3 + Ch], B = Blocks.Row(Y)[X * 3 + Ch], F = Full.Row(Y)[X * 3 + Ch];
          if (AllReplaced) InteriorDifference = std::max(InteriorDifference, std::abs(B - F));
          else if (IsReplaced(X, Y)) EdgeDifference = std::max(EdgeDifference, std::abs(B - F));
          else if (!AnyReplaced) OutsideDifference = std::max(OutsideDifference, std::abs(B - O));
          if (!AnyReplaced) Generation = std::max(Generation, std::abs(F - O));
        }
      }
    EXPECT_EQ(InteriorDifference, 0);
    EXPECT_EQ(OutsideDifference, 0);
    EXPECT_GT(Generation, 0);  // the full path does change the untouched pixels
    EXPECT_LE(EdgeDifference, Generation);
  }
}

TEST(JpegBlocksEdit, ADrawingThatChangesNothingGivesTheSourcesCoefficientsAndNoDrawingAtAllIsNoRegion) {
  const TBytes Source = MakeSource(TSourceSpec{});
  // A rectangle wholly outside the image: no region to decode, no drawing, every block kept.
  TFill Outside;
  Outside.Rect = {300, 10, 20, 20};
  const TEdited E = Edit(Source, Outside);
  ASSERT_TRUE(E.Result.Ok()) << E.Result.Detail;
  EXPECT_EQ(Outside.Calls, 0);
  EXPECT_EQ(E.Stats.McusDecoded, 0u);
  EXPECT_TRUE(DifferingUnits(ReadCoefficients(Source), ReadCoefficients(E.Out)).empty());
  // A rectangle of zero size inside the image: nothing decoded, nothing replaced.
  TFill Empty;
  Empty.Rect = {50, 50, 0, 10};
  const TEdited E2 = Edit(Source, Empty);
  ASSERT_TRUE(E2.Result.Ok());
  EXPECT_EQ(Empty.Calls, 0);
  EXPECT_EQ(E2.Out, E.Out);
}

// [SECTION] Markers

TBytes ExifPayload(int Orientation, const TBytes& Thumbnail, TExifLayout* Layout = nullptr) {
  TExifSpec Spec;
  Spec.Orientation = Orientation;
  Spec.Thumbnail = Thumbnail;
  const TExifLayout L = MakeExif(Spec);
  if (Layout) *Layout = L;
  TBytes Payload = Bytes(std::string("Exif\0\0", 6));
  Append(Payload, L.Tiff);
  return Payload;
}

TEST(JpegBlocksEdit, TheSourcesMarkersAreKeptAsBytesWithoutTheExifThumbnail) {
  TSourceSpec Spec;
  TExifLayout Layout;
  const TBytes Thumbnail(600, 0x5A);
  const TBytes Exif = ExifPayload(6, Thumbnail, &Layout);
  const TBytes Xmp = Bytes(std::string("http://ns.adobe.com/xap/1.0/\0", 29) + "<x:xmpmeta tiff:Orientation=\"6\"/>");
  const TBytes Iptc = Bytes(std::string("Photoshop 3.0\0" "8BIM\x04\x04\0\0\0\0\0\0", 26));
  const TBytes Comment = Bytes("made by the test");
  Spec.Markers = {{JPEG_APP0 + 1, Exif}, {JPEG_APP0 + 1, Xmp}, {JPEG_APP0 + 13, Iptc}, {JPEG_COM, Comment}};
  Spec.Icc = codec_support::ReadFileBytes("/usr/share/color/icc/ghostscript/srgb.icc");
  ASSERT_FALSE(Spec.Icc.empty());
  Spec.Adobe = true;
  const TBytes Source = MakeSource(Spec);
  const TCoefficients Before = ReadCoefficients(Source);
  ASSERT_EQ(Before.Markers.size(), 7u);  // JFIF, Adobe, EXIF, XMP, IPTC, COM, ICC

  for (const bool Keep : {true, false}) {
    SCOPED_TRACE(Keep ? "kept" : "only what the colours need");
    TFill Fill;
    Fill.Rect = Places[2].Rect;
    const TEdited E = Edit(Source, Fill, Keep);
    ASSERT_TRUE(E.Result.Ok()) << E.Result.Detail;
    const TCoefficients After = ReadCoefficients(E.Out);
    std::vector<std::pair<int, TBytes>> Expected;
    for (const auto& [Marker, Payload] : Before.Markers) {
      const bool Colour = Marker == JPEG_APP0 || Marker == JPEG_APP0 + 14 || Marker == JPEG_APP0 + 2;
      if (Keep || Colour) Expected.emplace_back(Marker, Payload);
    }
    ASSERT_EQ(After.Markers.size(), Expected.size());
    for (size_t I = 0; I < Expected.size(); ++I) {
      EXPECT_EQ(After.Markers[I].first, Expected[I].first) << I;
      if (Expected[I].second == Exif) {
        // The thumbnail and its IFD are cut from the end; everything before them, Orientation
        // included, is as it was, but for IFD0's link to IFD1.
        const TBytes& Kept = After.Markers[I].second;
        ASSERT_EQ(Kept.size(), 6 + Layout.Ifd1);
        EXPECT_EQ(ReadU32(Kept, 6 + Layout.NextIfdField, false), 0u);
        EXPECT_EQ(ReadU16(Kept, 6 + Layout.OrientationValue, false), 6u);
        TBytes Unlinked = Kept;
        std::memcpy(Unlinked.data() + 6 + Layout.NextIfdField, Exif.data() + 6 + Layout.NextIfdField, 4);
        EXPECT_TRUE(std::equal(Unlinked.begin(), Unlinked.end(), Exif.begin()));
      } else {
        EXPECT_EQ(After.Markers[I].second, Expected[I].second) << I;
      }
    }
    EXPECT_TRUE(DifferingUnits(Before, After).size() > 0);
  }
}

// [SECTION] Failures and sameness

TEST(JpegBlocksEdit, BrokenCutOrUnsupportedSourcesFailInSilenceWithTheirReason) {
  const TBytes Whole = MakeSource(TSourceSpec{});
  TBytes BadTable = Whole;  // the first Huffman table's counts claim more codes than it holds
  {
    TJpegReader Reader(BadTable.data(), BadTable.size());
    TJpegSegment S;
    while (Reader.Next(S) && S.Marker != 0xC4) {}
    for (size_t I = 0; I < 16; ++I) BadTable[S.Offset + 5 + I] = 0xFF;
  }
  TBytes Huge = Whole;
  {
    TJpegReader Reader(Huge.data(), Huge.size());
    TJpegSegment S;
    while (Reader.Next(S) && !IsJpegFrameMarker(S.Marker)) {}
    StoreBE16(Huge.data() + S.Offset + 5, 17000);
    StoreBE16(Huge.data() + S.Offset + 7, 17000);
  }
  TBytes Cmyk;
  {
    jpeg_compress_struct C{};
    jpeg_error_mgr Errors{};
    C.err = jpeg_std_error(&Errors);
    jpeg_create_compress(&C);
    unsigned char* Buffer = nullptr;
    unsigned long Size = 0;
    jpeg_mem_dest(&C, &Buffer, &Size);
    C.image_width = C.image_height = 16;
    C.input_components = 4;
    C.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&C);
    jpeg_start_compress(&C, TRUE);
    std::vector<uint8_t> Row(16 * 4, 100);
    while (C.next_scanline < 16) {
      JSAMPROW R = Row.data();
      jpeg_write_scanlines(&C, &R, 1);
    }
    jpeg_finish_compress(&C);
    Cmyk.assign(Buffer, Buffer + Size);
    jpeg_destroy_compress(&C);
    std::free(Buffer);
  }
  struct TCase {
    const char* Name;
    TBytes Data;
    TProblem Expected;
    uint64_t Limit = DefaultLimit;
  };
  const TCase Cases[] = {
      {"cut in its scan", Cut(Whole, Whole.size() / 2), TProblem::Truncated},
      {"cut before its end marker", Cut(Whole, Whole.size() - 2), TProblem::Truncated},
      {"a broken Huffman table", BadTable, TProblem::Corrupt},
      {"not a JPEG", Bytes("GIF89a and then some bytes that are not a picture"), TProblem::NotAnImage},
      {"empty", TBytes{}, TProblem::Empty},
      {"claiming 17,000 x 17,000 over the limit", Huge, TProblem::TooManyPixels, 100'000'000},
      // Within the limit, its data ends in the first rows: it fails there, without zeroing the
      // coefficients' memory for all 289 megapixels first.
      {"claiming 17,000 x 17,000 within the limit", Cut(Huge, FindScan(Huge) + 60), TProblem::Truncated},
      {"CMYK", Cmyk, TProblem::Unsupported},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TFill Fill;
    Fill.Rect = {2, 2, 10, 10};
    const TEdited E = Edit(Case.Data, Fill, true, TJpegHuffman::AsTheSource, Case.Limit);
    EXPECT_EQ(E.Result.Problem, Case.Expected) << E.Result.Detail;
    EXPECT_TRUE(E.Out.empty());
    EXPECT_EQ(E.Stderr, "");
    EXPECT_EQ(Fill.Calls, 0);
  }
}

bool RefuseToDraw(void*, TPixelBuffer&, const TPixelRect&) { return false; }

TEST(JpegBlocksEdit, AFailedDrawingFailsTheEdit) {
  const TBytes Source = MakeSource(TSourceSpec{});
  TJpegBlockEdit Settings;
  Settings.Touched = {10, 10, 30, 30};
  TBytes Out(5, 1);
  const TCodecResult Result = EditJpegBlocks(Source.data(), Source.size(), DefaultLimit, Settings, RefuseToDraw, nullptr, Out);
  EXPECT_EQ(Result.Problem, TProblem::CannotWrite);
  EXPECT_EQ(Result.Detail, "drawing failed");
  EXPECT_TRUE(Out.empty());
}

// Standard, optimised and the source's own tables code the same coefficients; as the source, a
// source with the standard tables (which code every symbol) is written with them, a progressive one
// optimised. Every way, the same bytes every run.
TEST(JpegBlocksEdit, TheSameSourceGivesTheSameBytesEveryRunAndTheHuffmanTablesFollowTheSource) {
  for (const TMode& Mode : Modes)
    for (const bool SourceOptimised : {false, true}) {
      SCOPED_TRACE(std::string(Mode.Name) + (SourceOptimised ? ", optimised source" : ", standard tables"));
      TSourceSpec Spec;
      Spec.Mode = Mode;
      Spec.Optimised = SourceOptimised;
      const TBytes Source = MakeSource(Spec);
      TBytes Outputs[3];
      const TJpegHuffman Ways[3] = {TJpegHuffman::Standard, TJpegHuffman::Optimised, TJpegHuffman::AsTheSource};
      for (int Way = 0; Way < 3; ++Way) {
        TFill A, B;
        A.Rect = B.Rect = Places[1].Rect;
        const TEdited Ea = Edit(Source, A, true, Ways[Way]), Eb = Edit(Source, B, true, Ways[Way]);
        ASSERT_TRUE(Ea.Result.Ok() && Eb.Result.Ok());
        EXPECT_EQ(Ea.Out, Eb.Out);
        Outputs[Way] = Ea.Out;
      }
      const TCoefficients Standard = ReadCoefficients(Outputs[0]), Optimised = ReadCoefficients(Outputs[1]);
      const TCoefficients AsTheSource = ReadCoefficients(Outputs[2]);
      ASSERT_TRUE(Optimised.Ok && Standard.Ok && AsTheSource.Ok);
      EXPECT_TRUE(DifferingUnits(Optimised, Standard).empty());
      EXPECT_TRUE(DifferingUnits(Optimised, AsTheSource).empty());
      if (Mode.Progressive) {
        EXPECT_EQ(Outputs[2], Outputs[1]);  // libjpeg optimises every progressive scan
      } else {
        EXPECT_LT(Outputs[1].size(), Outputs[0].size());
        if (!SourceOptimised) {
          EXPECT_EQ(Outputs[2], Outputs[0]);
        }
      }
    }
}

// A file's Huffman tables: the payload of each DHT segment, in order.
std::vector<TBytes> HuffmanSegments(const TBytes& Data) {
  std::vector<TBytes> Tables;
  TJpegReader Reader(Data.data(), Data.size());
  TJpegSegment S;
  while (Reader.Next(S))
    if (S.Marker == 0xC4) Tables.emplace_back(S.Payload, S.Payload + S.PayloadSize);
  return Tables;
}

// A sequential source's own tables, when they code every symbol the output needs, write it in one
// pass: the output holds the source's DHT segments and keeps the source's size but for the replaced
// MCUs, whatever the sampling and restart interval. A progressive source is optimised, as before.
TEST(JpegBlocksHuffman, ASourcesOwnTablesWriteTheOutputWhenTheyCodeEverySymbolItNeeds) {
  for (const TCoding& Coding : Codings)
    for (const TMode& Mode : Modes) {
      SCOPED_TRACE(std::string(Coding.Name) + ", " + Mode.Name);
      TSourceSpec Spec;
      Spec.Coding = Coding;
      Spec.Mode = Mode;
      Spec.ReversedTables = true;
      const TBytes Source = MakeSource(Spec);
      TFill Fill, Again, Optimised;
      Fill.Rect = Again.Rect = Optimised.Rect = Places[2].Rect;
      const TEdited E = Edit(Source, Fill), E2 = Edit(Source, Again);
      ASSERT_TRUE(E.Result.Ok()) << E.Result.Detail;
      EXPECT_EQ(E.Stderr, "");
      EXPECT_EQ(E.Out, E2.Out);
      const TCoefficients Before = ReadCoefficients(Source), After = ReadCoefficients(E.Out);
      ASSERT_TRUE(After.Ok);
      const std::set<TUnit> Differ = DifferingUnits(Before, After), Under = UnitsUnder(Before, Fill.Rect, false);
      EXPECT_FALSE(Differ.empty());
      for (const TUnit& U : Differ)
        EXPECT_TRUE(Under.count(U)) << "MCU " << U.first << "," << U.second << " changed outside the drawing";
      if (Mode.Progressive) {
        EXPECT_EQ(E.Out, Edit(Source, Optimised, true, TJpegHuffman::Optimised).Out);
        continue;
      }
      EXPECT_EQ(HuffmanSegments(E.Out), HuffmanSegments(Source));
      const double ReplacedShare = double(Source.size()) * E.Stats.McusReplaced / E.Stats.Mcus;
      EXPECT_NEAR(double(E.Out.size()), double(Source.size()), ReplacedShare + 300);
    }
}

// A file's Huffman tables: for each class and slot, each symbol's code length.
using TCodeLengths = std::map<std::pair<int, int>, std::map<int, int>>;
TCodeLengths HuffmanCodeLengths(const TBytes& Data) {
  TCodeLengths Tables;
  for (const TBytes& Segment : HuffmanSegments(Data))
    for (size_t At = 0; At + 17 <= Segment.size();) {
      std::map<int, int>& Lengths = Tables[{Segment[At] >> 4, Segment[At] & 15}];
      Lengths.clear();
      size_t Symbol = At + 17;
      for (int Length = 1; Length <= 16; ++Length)
        for (int N = 0; N < Segment[At + Length] && Symbol < Segment.size(); ++N) Lengths[Segment[Symbol++]] = Length;
      At = Symbol;
    }
  return Tables;
}

uint8_t FlatGrey(uint32_t, uint32_t, int) { return 128; }
// Two flat halves, 128 and 192, meeting at x = 32.
uint8_t TwoHalves(uint32_t X, uint32_t, int) { return X < 32 ? 128 : 192; }

// Where the source's tables lack a code for a symbol the output needs, each such symbol gets one of
// its own, split from the longest code (of at most 15 bits): the output, still written in one pass,
// holds every code length of the source's tables but for one symbol grown per symbol added, and
// decodes with the drawing in it and every other block kept. A detailed source keeps its size but
// for the replaced MCUs (on a flat one, the drawing's edges are most of the output).
TEST(JpegBlocksHuffman, SymbolsTheSourcesTablesLackGetCodesOfTheirOwn) {
  struct TCase {
    const char* Name;
    TSourceSpec Spec;
    TPixelRect Rect;
    uint8_t Bgr[3];
    bool Detailed = false;
  };
  TSourceSpec Detailed;
  Detailed.Optimised = true;
  TSourceSpec Flat = Detailed;
  Flat.Pixel = FlatGrey;
  TSourceSpec Restarts = Flat;
  Restarts.Mode = Modes[2];
  // At quality 100 a flat block's DC is 8 x (its grey - 128): the halves code only DC differences of
  // 0 and +-512 (category 10). A block of 193 at the left half's end differs by 520 from the one before
  // (category 10) but by -8 from the one after (category 4): only the next block lacks a code.
  TSourceSpec Halves = Flat;
  Halves.Width = 64;
  Halves.Height = 16;
  Halves.Coding = Codings[3];
  Halves.Quality = 100;
  Halves.Pixel = TwoHalves;
  const TCase Cases[] = {
      {"a detailed 4:2:0 picture with optimised tables, a rectangle of colour", Detailed, Places[2].Rect, {40, 220, 250}, true},
      {"a flat grey 4:2:0 picture, a rectangle drawn across its MCUs", Flat, Places[2].Rect, {40, 40, 40}},
      {"the same, restart every 3 MCUs", Restarts, Places[2].Rect, {40, 40, 40}},
      {"two flat halves, a block made brighter than the one after it", Halves, {24, 0, 8, 8}, {193, 193, 193}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TBytes Source = MakeSource(Case.Spec);
    TFill Fill;
    Fill.Rect = Case.Rect;
    std::copy(std::begin(Case.Bgr), std::end(Case.Bgr), Fill.Bgr);
    const TEdited E = Edit(Source, Fill);
    ASSERT_TRUE(E.Result.Ok()) << E.Result.Detail;
    EXPECT_EQ(E.Stderr, "");
    const TCoefficients Before = ReadCoefficients(Source), After = ReadCoefficients(E.Out);
    ASSERT_TRUE(After.Ok);  // a warning, as a code missing from the stream gives, fails the read
    const std::set<TUnit> Differ = DifferingUnits(Before, After), Under = UnitsUnder(Before, Case.Rect, false);
    EXPECT_FALSE(Differ.empty());
    for (const TUnit& U : Differ)
      EXPECT_TRUE(Under.count(U)) << "MCU " << U.first << "," << U.second << " changed outside the drawing";
    const TPixelBuffer Pixels = Decode(E.Out);
    const uint32_t X = Case.Rect.X + Case.Rect.Width / 2, Y = Case.Rect.Y + Case.Rect.Height / 2;
    for (int Ch = 0; Ch < 3; ++Ch) EXPECT_NEAR(Pixels.Row(Y)[X * 3 + Ch], Case.Bgr[Ch], 3) << "channel " << Ch;

    const TCodeLengths From = HuffmanCodeLengths(Source), To = HuffmanCodeLengths(E.Out);
    ASSERT_EQ(To.size(), From.size());
    size_t Added = 0, Grown = 0;
    for (const auto& [Table, Lengths] : From) {
      ASSERT_TRUE(To.count(Table));
      const std::map<int, int>& Now = To.at(Table);
      ASSERT_GE(Now.size(), Lengths.size());
      Added += Now.size() - Lengths.size();
      for (const auto& [Symbol, Length] : Lengths) {
        ASSERT_TRUE(Now.count(Symbol)) << "symbol " << Symbol << " lost its code";
        EXPECT_GE(Now.at(Symbol), Length);
        Grown += Now.at(Symbol) != Length;
      }
    }
    EXPECT_GT(Added, 0u);
    EXPECT_LE(Grown, Added);
    if (Case.Detailed) {
      const double ReplacedShare = double(Source.size()) * E.Stats.McusReplaced / E.Stats.Mcus;
      EXPECT_NEAR(double(E.Out.size()), double(Source.size()), ReplacedShare + 300);
    }
  }
}

// [SECTION] The copy of the untouched MCUs' data

// Noise: detail in every block, and, in a picture of a few hundred thousand pixels, symbols rare
// enough that optimised tables give them 16-bit codes and leave no room.
uint8_t Noise(uint32_t X, uint32_t Y, int Channel) {
  uint32_t H = X * 73856093u ^ Y * 19349663u ^ uint32_t(Channel) * 83492791u;
  H ^= H >> 13;
  H *= 0x5BD1E995u;
  return uint8_t(H ^ (H >> 15));
}

// Every MCU outside the drawing keeps the source's coefficients (its padding blocks too: they are
// copied), and every block of the picture holds what libjpeg itself writes when it reads and writes
// every block (the standard tables' way); the output decodes without a warning. For every sampling,
// with and without restart intervals (one of them every MCU), the drawing at the first MCU, the last,
// an edge, a corner, across every MCU row, across the whole width, and at random.
TEST(JpegBlocksCopy, TheCopyHoldsLibjpegsCoefficientsWhereverTheDrawingIsAndTheSourcesElsewhere) {
  std::vector<TPlace> Where(std::begin(Places), std::end(Places));
  Where.push_back({"the first MCU", {0, 0, 5, 5}});
  Where.push_back({"the last MCU", {200, 129, 3, 2}});
  Where.push_back({"down every MCU row", {101, 0, 4, 131}});
  Where.push_back({"across the whole width", {0, 57, 203, 9}});
  uint32_t Seed = 12345;
  const auto Random = [&Seed](uint32_t Below) {
    Seed = Seed * 1103515245u + 12345u;
    return (Seed >> 8) % Below;
  };
  for (int N = 0; N < 6; ++N) {
    const uint32_t X = Random(203), Y = Random(131);
    Where.push_back({"at random", {X, Y, 1 + Random(203 - X), 1 + Random(131 - Y)}});
  }
  const TMode Sequential[] = {Modes[0], Modes[2], {"baseline, restart every MCU", false, 1}};
  for (const TCoding& Coding : Codings)
    for (const TMode& Mode : Sequential) {
      TSourceSpec Spec;
      Spec.Coding = Coding;
      Spec.Mode = Mode;
      Spec.Optimised = true;
      const TBytes Source = MakeSource(Spec);
      const TCoefficients Before = ReadCoefficients(Source);
      for (const TPlace& Place : Where) {
        SCOPED_TRACE(std::string(Coding.Name) + ", " + Mode.Name + ", " + Place.Name + " " +
                     std::to_string(Place.Rect.X) + "," + std::to_string(Place.Rect.Y) + " " +
                     std::to_string(Place.Rect.Width) + "x" + std::to_string(Place.Rect.Height));
        TFill Fill, Again;
        Fill.Rect = Again.Rect = Place.Rect;
        Fill.Stripes = Again.Stripes = true;
        const TEdited E = Edit(Source, Fill), Libjpeg = Edit(Source, Again, true, TJpegHuffman::Standard);
        ASSERT_TRUE(E.Result.Ok() && Libjpeg.Result.Ok()) << E.Result.Detail;
        EXPECT_TRUE(E.Stats.Copied);
        EXPECT_FALSE(Libjpeg.Stats.Copied);
        EXPECT_EQ(E.Stderr, "");
        const TCoefficients After = ReadCoefficients(E.Out), Written = ReadCoefficients(Libjpeg.Out);
        ASSERT_TRUE(After.Ok && Written.Ok);
        EXPECT_TRUE(DifferingUnits(Written, After, false).empty());
        const std::set<TUnit> Under = UnitsUnder(Before, Place.Rect, false);
        for (const TUnit& U : DifferingUnits(Before, After))
          EXPECT_TRUE(Under.count(U)) << "MCU " << U.first << "," << U.second << " changed outside the drawing";
        EXPECT_GT(E.Stats.McusReplaced, 0u);
      }
    }
}

// A table with no room left (optimised on a large noisy picture: its longest codes have 16 bits)
// gives a symbol it lacks the code of the rarest symbol that ends a length, split in two; the few
// MCUs that use that symbol are coded again, every other MCU's bits stay the source's. The output
// holds libjpeg's coefficients, keeps the source's code lengths but for the symbols split, and stays
// the source's size but for the replaced MCUs.
TEST(JpegBlocksCopy, ASymbolAFullTableLacksTakesHalfARareCodeAndTheMcusUsingItAreCodedAgain) {
  for (const TMode& Mode : {Modes[0], Modes[2]}) {
    SCOPED_TRACE(Mode.Name);
    TSourceSpec Spec;
    Spec.Width = 640;
    Spec.Height = 480;
    Spec.Coding = Codings[0];
    Spec.Mode = Mode;
    Spec.Quality = 90;
    Spec.Optimised = true;
    Spec.Pixel = Noise;
    const TBytes Source = MakeSource(Spec);
    // The premise: the AC tables' codes fill the code space but for the all-ones code.
    const TCodeLengths From = HuffmanCodeLengths(Source);
    for (const int Slot : {0, 1}) {
      uint32_t Used = 0;
      for (const auto& [Symbol, Length] : From.at({1, Slot})) Used += uint32_t(1) << (16 - Length);
      ASSERT_EQ(Used, 65535u) << "AC table " << Slot;
    }
    TFill Fill, Again;
    Fill.Rect = Again.Rect = {100, 100, 300, 60};
    Fill.Stripes = Again.Stripes = true;
    std::fill(std::begin(Fill.Bgr), std::end(Fill.Bgr), 255);
    std::fill(std::begin(Again.Bgr), std::end(Again.Bgr), 255);
    const TEdited E = Edit(Source, Fill), Libjpeg = Edit(Source, Again, true, TJpegHuffman::Standard);
    ASSERT_TRUE(E.Result.Ok() && Libjpeg.Result.Ok()) << E.Result.Detail;
    EXPECT_EQ(E.Stderr, "");
    EXPECT_TRUE(E.Stats.Copied);
    EXPECT_GT(E.Stats.McusTranscoded, 0u);
    EXPECT_LT(E.Stats.McusTranscoded, E.Stats.Mcus / 20);
    const TCoefficients Before = ReadCoefficients(Source), After = ReadCoefficients(E.Out);
    ASSERT_TRUE(After.Ok);
    EXPECT_TRUE(DifferingUnits(ReadCoefficients(Libjpeg.Out), After, false).empty());
    const std::set<TUnit> Under = UnitsUnder(Before, Fill.Rect, false);
    for (const TUnit& U : DifferingUnits(Before, After))
      EXPECT_TRUE(Under.count(U)) << "MCU " << U.first << "," << U.second << " changed outside the drawing";
    const TCodeLengths To = HuffmanCodeLengths(E.Out);
    size_t Added = 0, Grown = 0;
    for (const auto& [Table, Lengths] : From) {
      const std::map<int, int>& Now = To.at(Table);
      Added += Now.size() - Lengths.size();
      for (const auto& [Symbol, Length] : Lengths) {
        ASSERT_TRUE(Now.count(Symbol)) << "symbol " << Symbol << " lost its code";
        EXPECT_TRUE(Now.at(Symbol) == Length || Now.at(Symbol) == Length + 1) << "symbol " << Symbol;
        Grown += Now.at(Symbol) != Length;
      }
    }
    EXPECT_GT(Added, 0u);
    EXPECT_GT(Grown, 0u);
    const double ReplacedShare = double(Source.size()) * E.Stats.McusReplaced / E.Stats.Mcus;
    EXPECT_NEAR(double(E.Out.size()), double(Source.size()), ReplacedShare + 300);
  }
}

// Each worker keeps its coefficients' memory from image to image: nothing of one image reaches
// the next, whatever their sizes and codings, and workers on other threads have their own.
TEST(JpegBlocksEdit, ImagesEditedOneAfterAnotherOrOnOtherThreadsGiveTheSameBytesAsAlone) {
  TSourceSpec Big, Small;
  Big.Width = 403;
  Big.Height = 257;
  Big.Mode = Modes[1];
  Small.Width = 97;
  Small.Height = 61;
  Small.Coding = Codings[3];
  Small.Quality = 50;
  const TBytes Sources[2] = {MakeSource(Big), MakeSource(Small)};
  const auto EditOne = [](const TBytes& Source) {
    TFill Fill;
    Fill.Rect = {20, 12, 40, 30};
    return Edit(Source, Fill).Out;
  };
  TBytes Alone[2];
  for (int I = 0; I < 2; ++I) {
    ReleaseJpegBlockMemory();
    Alone[I] = EditOne(Sources[I]);
    ASSERT_FALSE(Alone[I].empty());
  }
  // Big, small, big, small again, the memory kept throughout.
  for (const int I : {0, 1, 0, 1}) EXPECT_EQ(EditOne(Sources[I]), Alone[I]) << "source " << I;
  TBytes OnThreads[2];
  std::thread Workers[2] = {std::thread([&] { for (int N = 0; N < 3; ++N) OnThreads[0] = EditOne(Sources[0]); }),
                            std::thread([&] { for (int N = 0; N < 3; ++N) OnThreads[1] = EditOne(Sources[1]); })};
  for (std::thread& Worker : Workers) Worker.join();
  EXPECT_EQ(OnThreads[0], Alone[0]);
  EXPECT_EQ(OnThreads[1], Alone[1]);
}

// [SECTION] Hostile headers and data: libjpeg's verdict, and outputs that read back

// The first segment of kind Marker in Data (found by the marker walk), or one with Marker 0.
TJpegSegment FirstSegment(const TBytes& Data, uint8_t Marker) {
  TJpegReader Reader(Data.data(), Data.size());
  TJpegSegment S;
  while (Reader.Next(S))
    if (S.Marker == Marker || (Marker == 0xC0 && IsJpegFrameMarker(S.Marker))) return S;
  return TJpegSegment{};
}

// Data with byte Offset of the payload of its first segment of kind Marker set to Value.
TBytes WithPayloadByte(TBytes Data, uint8_t Marker, size_t Offset, uint8_t Value) {
  const TJpegSegment S = FirstSegment(Data, Marker);
  EXPECT_NE(S.Marker, 0) << "no segment 0x" << std::hex << int(Marker);
  if (S.Marker) Data[S.Offset + 4 + Offset] = Value;
  return Data;
}

// A field outside JPEG's ranges, or naming what the file does not define, is refused before anything
// indexes with it, on the default path and the full one alike, in libjpeg's words; libjpeg's own full
// read refuses (or warns about) each of these files too.
TEST(JpegBlocksHostile, HeaderFieldsOutsideWhatTheFileDefinesAreRefusedWithLibjpegsWords) {
  const TBytes Source = MakeSource(TSourceSpec{});  // 4:2:0, two tables of each kind
  constexpr uint8_t Sof = 0xC0, Dht = 0xC4, Sos = 0xDA, Dqt = 0xDB;
  // The first DHT is libjpeg's luminance DC table: codes of 2 to 9 bits, the 9-bit all-ones one free.
  TBytes Complete = Source;  // its last code moved to 8 bits: the all-ones code taken
  {
    const TJpegSegment S = FirstSegment(Complete, Dht);
    ASSERT_EQ(Complete[S.Offset + 4 + 9], 1);
    Complete[S.Offset + 4 + 8] += 1;
    Complete[S.Offset + 4 + 9] -= 1;
  }
  TBytes Stray = Source;  // three bytes between two segments
  {
    const TJpegSegment S = FirstSegment(Stray, Sof);
    Stray.insert(Stray.begin() + std::ptrdiff_t(S.Offset), {'a', 'b', 'c'});
  }
  struct TCase {
    const char* Name;
    TBytes Data;
    TProblem Expected;
    const char* Reason;
  };
  const TCase Cases[] = {
      {"the scan names AC table 9", WithPayloadByte(Source, Sos, 2, 0x09), TProblem::Corrupt,
       "Huffman table 0x09 was not defined"},
      {"the scan names DC table 3, never defined", WithPayloadByte(Source, Sos, 2, 0x30), TProblem::Corrupt,
       "Huffman table 0x03 was not defined"},
      {"a component on quantisation table 7", WithPayloadByte(Source, Sof, 8, 7), TProblem::Corrupt,
       "Quantization table 0x07 was not defined"},
      {"a component on table 2, never defined", WithPayloadByte(Source, Sof, 8, 2), TProblem::Corrupt,
       "Quantization table 0x02 was not defined"},
      {"a sampling factor of 0", WithPayloadByte(Source, Sof, 7, 0x02), TProblem::Corrupt, "Bogus sampling factors"},
      {"a sampling factor of 5", WithPayloadByte(Source, Sof, 7, 0x52), TProblem::Corrupt, "Bogus sampling factors"},
      {"14 blocks an MCU", WithPayloadByte(Source, Sof, 7, 0x43), TProblem::Corrupt,
       "Sampling factors too large for interleaved scan"},
      {"a sequential scan ending at 62", WithPayloadByte(Source, Sos, 8, 62), TProblem::Corrupt,
       "Invalid SOS parameters for sequential JPEG"},
      {"a sequential scan with successive approximation", WithPayloadByte(Source, Sos, 9, 0x01), TProblem::Corrupt,
       "Invalid SOS parameters for sequential JPEG"},
      {"a complete Huffman table", Complete, TProblem::Corrupt, "Bogus Huffman table definition"},
      {"a DC symbol above 15", WithPayloadByte(Source, Dht, 17 + 11, 16), TProblem::Corrupt,
       "Bogus Huffman table definition"},
      {"a scan component the frame lacks", WithPayloadByte(Source, Sos, 1, 9), TProblem::Corrupt,
       "Invalid component ID 9 in SOS"},
      {"a quantisation table numbered 5", WithPayloadByte(Source, Dqt, 0, 0x05), TProblem::Corrupt,
       "Bogus DQT index 5"},
      {"a Huffman table numbered 5", WithPayloadByte(Source, Dht, 0, 0x05), TProblem::Corrupt, "Bogus DHT index 5"},
      {"bytes between two segments", Stray, TProblem::Corrupt,
       "Corrupt JPEG data: 3 extraneous bytes before marker 0xc0"},
      {"luma sampled 3 x 2 over chroma 2 x 1", WithPayloadByte(WithPayloadByte(Source, Sof, 7, 0x32), Sof, 10, 0x21),
       TProblem::Unsupported, "Fractional sampling not implemented yet"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_FALSE(ReadCoefficients(Case.Data).Ok);  // libjpeg's verdict
    TFill Fill;
    Fill.Rect = {20, 20, 40, 40};
    const TEdited E = Edit(Case.Data, Fill);
    EXPECT_EQ(E.Result.Problem, Case.Expected);
    EXPECT_EQ(E.Result.Detail, Case.Reason);
    EXPECT_TRUE(E.Out.empty());
    EXPECT_EQ(E.Stderr, "");
    EXPECT_EQ(Fill.Calls, 0);
    TSourceInfo Info;
    TPixelBuffer Pixels;
    const TCodecResult Full = DecodeJpeg(Case.Data.data(), Case.Data.size(), DefaultLimit, Info, Pixels);
    EXPECT_EQ(Full.Problem, Case.Expected);
    EXPECT_EQ(Full.Detail, Case.Reason);
  }
}

// A file without Huffman tables (as motion-JPEG frames come) is read with the standard's in slots 0 and
// 1, as libjpeg reads it: stamped by its blocks, the output carrying the tables it is coded with.
TEST(JpegBlocksHostile, AFileWithoutHuffmanTablesIsReadWithTheStandardsAsLibjpegReadsIt) {
  TBytes Source = MakeSource(TSourceSpec{});  // written with the standard tables
  for (TJpegSegment S = FirstSegment(Source, 0xC4); S.Marker; S = FirstSegment(Source, 0xC4))
    Source.erase(Source.begin() + std::ptrdiff_t(S.Offset), Source.begin() + std::ptrdiff_t(S.Offset + S.Size));
  const TCoefficients Before = ReadCoefficients(Source);
  ASSERT_TRUE(Before.Ok);
  TFill Fill;
  Fill.Rect = Places[2].Rect;
  const TEdited E = Edit(Source, Fill);
  ASSERT_TRUE(E.Result.Ok()) << E.Result.Detail;
  EXPECT_TRUE(E.Stats.Copied);
  const TCoefficients After = ReadCoefficients(E.Out);
  ASSERT_TRUE(After.Ok);
  const std::set<TUnit> Under = UnitsUnder(Before, Fill.Rect, false);
  for (const TUnit& U : DifferingUnits(Before, After, false)) EXPECT_TRUE(Under.count(U));
  EXPECT_EQ(HuffmanSegments(E.Out).size(), 4u);
  // A slot above 1 has no default.
  EXPECT_EQ(Edit(WithPayloadByte(Source, 0xDA, 2, 0x22), Fill).Result.Detail, "Huffman table 0x02 was not defined");
}

// An application segment (or DNL) whose length field says less than 2 is empty to libjpeg, which reads
// on after it; so here, on both paths. A table segment so short is broken.
TEST(JpegBlocksHostile, AnApplicationSegmentOfLengthZeroIsReadAsEmpty) {
  const TBytes Source = MakeSource(TSourceSpec{});
  TBytes Empty = Source;
  const uint8_t App[] = {0xFF, 0xE5, 0x00, 0x00, 0xFF, 0xDC, 0x00, 0x01};  // and a DNL of length 1
  Empty.insert(Empty.begin() + 2, std::begin(App), std::end(App));
  ASSERT_TRUE(ReadCoefficients(Empty).Ok);
  TFill Fill;
  Fill.Rect = Places[2].Rect;
  const TEdited E = Edit(Empty, Fill);
  ASSERT_TRUE(E.Result.Ok()) << E.Result.Detail;
  EXPECT_TRUE(ReadCoefficients(E.Out).Ok);
  TSourceInfo Info;
  TPixelBuffer Pixels;
  EXPECT_TRUE(DecodeJpeg(Empty.data(), Empty.size(), DefaultLimit, Info, Pixels).Ok());
  TBytes ShortTable = Source;
  StoreBE16(ShortTable.data() + FirstSegment(ShortTable, 0xDB).Offset + 2, 0);
  EXPECT_FALSE(ReadCoefficients(ShortTable).Ok);
  EXPECT_EQ(Edit(ShortTable, Fill).Result.Problem, TProblem::Corrupt);
}

// A mark wholly off the picture changes no block: the source's data is copied whole, for every coding
// (the padding blocks of partial MCUs included).
TEST(JpegBlocksHostile, AMarkOffThePictureCopiesTheDataWhole) {
  for (const TCoding& Coding : Codings) {
    SCOPED_TRACE(Coding.Name);
    TSourceSpec Spec;
    Spec.Coding = Coding;
    Spec.Optimised = true;
    const TBytes Source = MakeSource(Spec);
    TFill Fill;
    Fill.Rect = {500, 400, 30, 30};
    const TEdited E = Edit(Source, Fill);
    ASSERT_TRUE(E.Result.Ok()) << E.Result.Detail;
    EXPECT_TRUE(E.Stats.Copied);
    EXPECT_EQ(Fill.Calls, 0);
    const TCoefficients Before = ReadCoefficients(Source), After = ReadCoefficients(E.Out);
    ASSERT_TRUE(After.Ok);
    EXPECT_TRUE(DifferingUnits(Before, After).empty());
    EXPECT_EQ(E.Out.size(), Source.size());
  }
}

// A grey image's one component is coded 1 x 1 whatever sampling its frame declares: it is stamped by
// its blocks (copied, or written whole by libjpeg) and in full at its own coding, and each output
// decodes without a warning with every block outside the drawing as it was.
TEST(JpegBlocksHostile, GreyFramesDeclaringAnySamplingAreStampedAsOneByOne) {
  const std::pair<int, int> Samplings[] = {{1, 2}, {2, 2}, {2, 1}, {3, 3}, {4, 4}, {1, 4}};
  const TPlace Corner = {"the first MCUs", {0, 0, 21, 13}};
  for (const auto& [H, V] : Samplings)
    for (const TPlace& Place : {Places[0], Places[1], Places[2], Corner})
      for (const TJpegHuffman Huffman : {TJpegHuffman::AsTheSource, TJpegHuffman::Optimised}) {
        SCOPED_TRACE(std::to_string(H) + "x" + std::to_string(V) + ", " + Place.Name +
                     (Huffman == TJpegHuffman::Optimised ? ", written whole by libjpeg" : ""));
        TSourceSpec Spec;
        Spec.Coding = {"grey", 1, H, V};
        const TBytes Source = MakeSource(Spec);
        TFill Fill;
        Fill.Rect = Place.Rect;
        const TEdited E = Edit(Source, Fill, true, Huffman);
        ASSERT_TRUE(E.Result.Ok()) << E.Result.Detail;
        EXPECT_EQ(E.Stats.Copied, Huffman == TJpegHuffman::AsTheSource);
        const TCoefficients Before = ReadCoefficients(Source), After = ReadCoefficients(E.Out);
        ASSERT_TRUE(After.Ok);
        const std::set<TUnit> Differ = DifferingUnits(Before, After, false), Under = UnitsUnder(Before, Place.Rect, false);
        EXPECT_FALSE(Differ.empty());
        for (const TUnit& U : Differ) EXPECT_TRUE(Under.count(U)) << "MCU " << U.first << "," << U.second;
      }
  for (const auto& [H, V] : Samplings) {
    SCOPED_TRACE(std::to_string(H) + "x" + std::to_string(V) + ", in full at its own coding");
    TSourceSpec Spec;
    Spec.Coding = {"grey", 1, H, V};
    const TBytes Source = MakeSource(Spec);
    TSourceInfo Info;
    TPixelBuffer Pixels;
    ASSERT_TRUE(DecodeJpeg(Source.data(), Source.size(), DefaultLimit, Info, Pixels).Ok());
    EXPECT_EQ(Info.JpegCoding.Components[0].H, 1);
    EXPECT_EQ(Info.JpegCoding.Components[0].V, 1);
    TEncodeSettings Settings;
    Settings.SourceCoding = &Info.JpegCoding;
    TBytes Out;
    const TCodecResult Encoded = EncodeJpeg(Pixels, Settings, Out);
    ASSERT_TRUE(Encoded.Ok()) << Encoded.Detail;
    EXPECT_TRUE(ReadCoefficients(Out).Ok);
  }
}

// A quantiser of 0 (decoders read its coefficient as nothing) is divided by as 1, as libjpeg's own
// table setter makes it: the default path keeps the source's table and codes 0 there in the blocks
// it replaces; the full path writes the table with 1.
TEST(JpegBlocksHostile, AZeroQuantiserIsEncodedAsOneOnBothPaths) {
  TBytes Source = MakeSource(TSourceSpec{});
  {
    const TJpegSegment S = FirstSegment(Source, 0xDB);
    for (const size_t Zigzag : {size_t(0), size_t(5), size_t(63)}) Source[S.Offset + 5 + Zigzag] = 0;
  }
  const TCoefficients Before = ReadCoefficients(Source);
  ASSERT_TRUE(Before.Ok);  // libjpeg reads it without a word
  const int Zeros[] = {0, 2, 63};  // natural order
  for (const int K : Zeros) ASSERT_EQ(Before.Comps[0].Quant[size_t(K)], 0);
  for (const TJpegHuffman Huffman : {TJpegHuffman::AsTheSource, TJpegHuffman::Optimised}) {
    TFill Fill;
    Fill.Rect = Places[2].Rect;
    const TEdited E = Edit(Source, Fill, true, Huffman);
    ASSERT_TRUE(E.Result.Ok()) << E.Result.Detail;
    const TCoefficients After = ReadCoefficients(E.Out);
    ASSERT_TRUE(After.Ok);
    EXPECT_EQ(After.Comps[0].Quant, Before.Comps[0].Quant);
    const std::set<TUnit> Differ = DifferingUnits(Before, After, false), Under = UnitsUnder(Before, Fill.Rect, false);
    EXPECT_FALSE(Differ.empty());
    for (const TUnit& U : Differ) EXPECT_TRUE(Under.count(U)) << "MCU " << U.first << "," << U.second;
    const TCoefficients::TComponent& Luma = After.Comps[0];
    for (size_t Block = 0; Block < Luma.Blocks.size() / DCTSIZE2; ++Block)
      for (const int K : Zeros) {
        const uint32_t Column = uint32_t(Block % Luma.Columns), Row = uint32_t(Block / Luma.Columns);
        if (Differ.count({Column / 2, Row / 2})) {
          EXPECT_EQ(Luma.Blocks[Block * DCTSIZE2 + size_t(K)], 0);
        }
      }
  }
  TSourceInfo Info;
  TPixelBuffer Pixels;
  ASSERT_TRUE(DecodeJpeg(Source.data(), Source.size(), DefaultLimit, Info, Pixels).Ok());
  TEncodeSettings Settings;
  Settings.SourceCoding = &Info.JpegCoding;
  TBytes Out;
  ASSERT_TRUE(EncodeJpeg(Pixels, Settings, Out).Ok());
  const TCoefficients Full = ReadCoefficients(Out);
  ASSERT_TRUE(Full.Ok);
  for (const int K : Zeros) EXPECT_EQ(Full.Comps[0].Quant[size_t(K)], 1);
}

// Whether a block of F needs an AC symbol that the AC table its component is coded with in Data lacks.
bool NeedsSymbolsTheTablesLack(const TBytes& Data, const TCoefficients& F) {
  TJpegHeader Header;
  std::string Reason;
  if (ReadJpegHeader(Data.data(), Data.size(), Header, Reason) != TProblem::None) return false;
  for (int C = 0; C < F.Components && C < Header.ScanComponentCount; ++C) {
    const JHUFF_TBL Table = LibjpegHuffmanTable(Header.Huffman[1][Header.Scan[C].AcTable]);
    THuffmanCodes Codes;
    if (!MakeHuffmanCodes(Table, Codes)) return false;
    const TCoefficients::TComponent& Comp = F.Comps[size_t(C)];
    bool Lacks = false;
    for (uint32_t Row = 0; Row < Comp.ImageRows; ++Row)
      for (uint32_t Column = 0; Column < Comp.ImageColumns; ++Column)
        ForEachAcSymbol(&Comp.Blocks[(size_t(Row) * Comp.Columns + Column) * DCTSIZE2],
                        [&](int Symbol, int, int) { Lacks = Lacks || !Codes.Length[Symbol]; });
    if (Lacks) return true;
  }
  return false;
}

// Up to Count copies of Source with one bit of its entropy-coded data flipped that libjpeg reads without
// a word while our own pass over the scan refuses them (a run past a block's end, a DC outside what a
// coefficient holds): libjpeg's reading then decides what the blocks are. With Lacking, only those in
// which libjpeg reads a block that the source's tables cannot code.
std::vector<TBytes> SilentlyDamaged(const TBytes& Source, size_t Count, bool Lacking = false) {
  std::vector<TBytes> Found;
  const TCoefficients Clean = ReadCoefficients(Source);
  TScanMap Map;
  THuffmanDecoder Decoders[2][NUM_HUFF_TBLS];
  for (size_t Bit = FindScan(Source) * 8; Bit < (Source.size() - 2) * 8 && Found.size() < Count; ++Bit) {
    TBytes Flipped = Source;
    Flipped[Bit / 8] ^= uint8_t(0x80 >> (Bit % 8));
    if (Flipped[Bit / 8] == 0xFF || Source[Bit / 8] == 0xFF) continue;  // a marker or stuffing, not data
    if (SequentialScanReadsBack(Flipped.data(), Flipped.size(), Map, Decoders)) continue;
    const TCoefficients Read = ReadCoefficients(Flipped);
    if (!Read.Ok || DifferingUnits(Clean, Read, false).empty()) continue;
    if (Lacking && !NeedsSymbolsTheTablesLack(Flipped, Read)) continue;
    Found.push_back(std::move(Flipped));
  }
  return Found;
}

// Files damaged by one flipped bit that libjpeg reads without a word (into blocks the source's tables
// never coded) are stamped as libjpeg reads them: the output decodes without a warning, and every
// block outside the drawing is the one libjpeg read from the source.
TEST(JpegBlocksHostile, DataLibjpegReadsSilentlyIsStampedAsLibjpegReadsIt) {
  TSourceSpec Spec;
  Spec.Optimised = true;  // few symbols coded: a block read wrongly needs ones the tables lack
  std::vector<TBytes> Damaged = SilentlyDamaged(MakeSource(Spec), 6);
  const std::vector<TBytes> Lacking = SilentlyDamaged(MakeSource(Spec), 6, true);
  ASSERT_EQ(Damaged.size(), 6u);
  ASSERT_EQ(Lacking.size(), 6u);
  Damaged.insert(Damaged.end(), Lacking.begin(), Lacking.end());
  for (size_t I = 0; I < Damaged.size(); ++I) {
    SCOPED_TRACE("damaged file " + std::to_string(I));
    const TCoefficients Read = ReadCoefficients(Damaged[I]);
    TFill Fill;
    Fill.Rect = {4, 4, 20, 12};
    const TEdited E = Edit(Damaged[I], Fill);
    ASSERT_TRUE(E.Result.Ok()) << E.Result.Detail;
    EXPECT_EQ(E.Stderr, "");
    const TCoefficients After = ReadCoefficients(E.Out);
    ASSERT_TRUE(After.Ok);
    const std::set<TUnit> Under = UnitsUnder(Read, Fill.Rect, false);
    for (const TUnit& U : DifferingUnits(Read, After, false))
      EXPECT_TRUE(Under.count(U)) << "MCU " << U.first << "," << U.second << " changed outside the drawing";
  }
}

// A symbol listed twice in one table reads (each of its codes decodes to it), and such a file is
// stamped: its data copied, or, where libjpeg writes every block, with tables of libjpeg's making
// (its encoder refuses the source's).
TEST(JpegBlocksHostile, ASymbolListedTwiceInATableIsStamped) {
  TBytes Source = MakeSource(TSourceSpec{});
  {
    // The luminance DC table gains a 10-bit code for symbol 5, which has a 4-bit one already.
    const TJpegSegment S = FirstSegment(Source, 0xC4);
    const size_t Symbols = 12, End = S.Offset + 4 + 17 + Symbols;
    ASSERT_EQ(S.PayloadSize, 17 + Symbols);
    Source.insert(Source.begin() + std::ptrdiff_t(End), 5);
    Source[S.Offset + 4 + 10] = 1;
    StoreBE16(Source.data() + S.Offset + 2, uint16_t(S.PayloadSize + 3));
  }
  ASSERT_TRUE(ReadCoefficients(Source).Ok);
  std::vector<TBytes> Files = SilentlyDamaged(Source, 3);
  ASSERT_EQ(Files.size(), 3u);
  Files.insert(Files.begin(), Source);
  for (size_t I = 0; I < Files.size(); ++I) {
    SCOPED_TRACE(I == 0 ? std::string("whole") : "damaged file " + std::to_string(I));
    TFill Fill;
    Fill.Rect = Places[2].Rect;
    const TEdited E = Edit(Files[I], Fill);
    ASSERT_TRUE(E.Result.Ok()) << E.Result.Detail;
    EXPECT_EQ(E.Stats.Copied, I == 0);
    EXPECT_TRUE(ReadCoefficients(E.Out).Ok);
  }
}

// Damaged files, in their headers and their data, get libjpeg's verdict: what its full read takes is
// stamped (or left to the full path, Unsupported), into a file it reads without a word; what it refuses
// is refused as the input's fault, never as a failed write.
TEST(JpegBlocksHostile, DamagedFilesGetLibjpegsVerdictAndAreNeverAFailedWrite) {
  TSourceSpec Spec;
  Spec.Optimised = true;
  Spec.Mode = Modes[2];  // restart markers
  const TBytes Source = MakeSource(Spec);
  std::vector<TBytes> Damaged;
  // Every byte of the header, every 37th of the data.
  const size_t Scan = FindScan(Source);
  for (size_t At = 2; At < Source.size(); At += At < Scan ? 1 : 37) {
    for (const uint8_t Mask : {uint8_t(0x55), uint8_t(0x01), uint8_t(0x80)}) {
      Damaged.push_back(Source);
      Damaged.back()[At] ^= Mask;
    }
    Damaged.push_back(Source);
    Damaged.back()[At] = 0xFF;
    if (At % 11 == 0) Damaged.push_back(Cut(Source, At));
  }
  int Stamped = 0, Refused = 0;
  for (size_t I = 0; I < Damaged.size(); ++I) {
    SCOPED_TRACE("damaged file " + std::to_string(I));
    const bool LibjpegReads = ReadCoefficients(Damaged[I]).Ok;
    TFill Fill;
    Fill.Rect = Places[2].Rect;
    const TEdited E = Edit(Damaged[I], Fill);
    EXPECT_EQ(E.Stderr, "");
    EXPECT_NE(E.Result.Problem, TProblem::CannotWrite) << E.Result.Detail;
    if (E.Result.Ok()) {
      ++Stamped;
      EXPECT_TRUE(LibjpegReads);
      EXPECT_TRUE(ReadCoefficients(E.Out).Ok);
    } else if (LibjpegReads) {
      EXPECT_EQ(E.Result.Problem, TProblem::Unsupported) << E.Result.Detail;
    } else {
      ++Refused;
    }
  }
  EXPECT_GT(Stamped, 20);
  EXPECT_GT(Refused, 20);
}

// The read-back check of an output: the whole data decodes, ending at the last MCU and the end marker.
TEST(JpegBlocksHostile, AnOutputReadsBackOnlyWhenItsDataDecodesToTheEnd) {
  const TBytes Whole = MakeSource(TSourceSpec{});
  const size_t Scan = FindScan(Whole), DataEnd = Whole.size() - 2;
  TBytes Short = Whole;  // a tenth of the data gone, the end marker kept
  Short.erase(Short.begin() + std::ptrdiff_t(Scan + (DataEnd - Scan) * 9 / 10), Short.begin() + std::ptrdiff_t(DataEnd));
  TBytes Long = Whole;  // bytes after the last MCU
  Long.insert(Long.begin() + std::ptrdiff_t(DataEnd), {0x12, 0x34, 0x56, 0x78});
  TBytes Progressive;
  {
    TSourceSpec Spec;
    Spec.Mode = Modes[1];
    Progressive = MakeSource(Spec);
  }
  TScanMap Map;
  THuffmanDecoder Decoders[2][NUM_HUFF_TBLS];
  EXPECT_TRUE(SequentialScanReadsBack(Whole.data(), Whole.size(), Map, Decoders));
  EXPECT_FALSE(SequentialScanReadsBack(Short.data(), Short.size(), Map, Decoders));
  EXPECT_FALSE(SequentialScanReadsBack(Long.data(), Long.size(), Map, Decoders));
  EXPECT_FALSE(SequentialScanReadsBack(Whole.data(), Whole.size() - 1, Map, Decoders));
  EXPECT_TRUE(SequentialScanReadsBack(Progressive.data(), Progressive.size(), Map, Decoders));  // not looked at
}

// [SECTION] The full path at the source's coding

// Decoded and encoded again at the source's coding, a photo keeps its quantisation tables, sampling
// and mode, and its size within a few percent; at the fixed quality 90 it grows by more than that.
TEST(JpegSourceCoding, AFullReencodeAtTheSourcesCodingKeepsItsTablesSamplingModeAndSize) {
  struct TCase {
    const char* Name;
    TCoding Coding;
    TMode Mode;
    int Quality;
  };
  const TCase Cases[] = {{"4:2:0 baseline, quality 75", Codings[2], Modes[0], 75},
                         {"4:4:4 progressive, quality 75", Codings[0], Modes[1], 75},
                         {"4:2:2 baseline, quality 60", Codings[1], Modes[0], 60},
                         {"grey, quality 75", Codings[3], Modes[0], 75}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TSourceSpec Spec;
    Spec.Width = 320;
    Spec.Height = 240;
    Spec.Coding = Case.Coding;
    Spec.Mode = Case.Mode;
    Spec.Quality = Case.Quality;
    Spec.Optimised = true;  // as the encoder's own output is not: its size is compared below
    const TBytes Source = MakeSource(Spec);
    TSourceInfo Info;
    TPixelBuffer Pixels;
    ASSERT_TRUE(DecodeJpeg(Source.data(), Source.size(), DefaultLimit, Info, Pixels).Ok());
    EXPECT_EQ(Info.JpegCoding.ComponentCount, Case.Coding.Components);
    EXPECT_EQ(Info.JpegCoding.Progressive, Case.Mode.Progressive);
    TEncodeSettings Settings;
    Settings.SourceCoding = &Info.JpegCoding;
    TBytes AtSource, AtNinety;
    ASSERT_TRUE(EncodeJpeg(Pixels, Settings, AtSource).Ok());
    Settings.SourceCoding = nullptr;
    ASSERT_TRUE(EncodeJpeg(Pixels, Settings, AtNinety).Ok());

    const TCoefficients From = ReadCoefficients(Source), To = ReadCoefficients(AtSource);
    ASSERT_TRUE(From.Ok && To.Ok);
    EXPECT_EQ(To.Progressive, Case.Mode.Progressive);
    ASSERT_EQ(To.Components, 3);  // drawn in colour, written as colour
    for (int C = 0; C < 3; ++C) {
      const int Own = C < From.Components ? C : 0;
      EXPECT_EQ(To.Comps[C].Quant, From.Comps[Own].Quant) << "component " << C;
      EXPECT_EQ(To.Comps[C].H, C < From.Components ? From.Comps[C].H : 1);
      EXPECT_EQ(To.Comps[C].V, C < From.Components ? From.Comps[C].V : 1);
    }
    if (Case.Coding.Components == 3) {
      // Standard Huffman tables against the source's optimised ones: a few percent.
      EXPECT_LE(AtSource.size(), Source.size() * 110 / 100);
    }
    if (Case.Coding.H == 2 && Case.Coding.V == 2) {
      // The fixed quality's own sampling: only its tables make the difference.
      EXPECT_GT(AtNinety.size(), Source.size() * 110 / 100);
    }
  }
}

// [SECTION] The picture for the README

// A translucent white ring, as a mark's stroke crosses a photo: only the MCUs under the stroke change.
struct TRing {
  double CentreX, CentreY, Outer, Inner;
};

bool DrawRing(void* Context, TPixelBuffer& Pixels, const TPixelRect& Region) {
  const TRing& Ring = *static_cast<const TRing*>(Context);
  for (uint32_t Y = 0; Y < Pixels.Height; ++Y)
    for (uint32_t X = 0; X < Pixels.Width; ++X) {
      const double Dx = Region.X + X + 0.5 - Ring.CentreX, Dy = Region.Y + Y + 0.5 - Ring.CentreY;
      const double D = std::sqrt(Dx * Dx + Dy * Dy);
      if (D < Ring.Inner || D > Ring.Outer) continue;
      uint8_t* P = Pixels.Row(Y) + X * 3;
      for (int Ch = 0; Ch < 3; ++Ch) P[Ch] = uint8_t((P[Ch] * 2 + 255 * 3) / 5);
    }
  return true;
}

// With LUM_README_FIGURES set to a directory, writes jpeg-blocks.png there: a crop around the ring's
// edge of a photo-like source, before and after, enlarged 4 times, and the difference amplified 8
// times over the MCU grid: zero (black) in every MCU the ring does not cross, but for the 2 pixels
// that chroma upsampling reaches into its neighbours.
TEST(JpegBlocksFigure, BeforeAfterAndTheChangedBlocks) {
  const char* Directory = std::getenv("LUM_README_FIGURES");
  if (!Directory || !*Directory) GTEST_SKIP() << "LUM_README_FIGURES is not set";
  codec_support::TScratchDir Scratch;
  const std::string SourcePath = Scratch.Path("source.jpg");
  ASSERT_TRUE(codec_support::RunTool("/usr/bin/convert -seed 11 -size 480x320 plasma:fractal -blur 0x1.5 "
                                     "-sampling-factor 2x2 -quality 80 '" + SourcePath + "'"));
  const TBytes Source = codec_support::ReadFileBytes(SourcePath);
  TRing Ring{240, 160, 110, 96};
  TJpegBlockEdit Settings;
  Settings.Touched = {240 - 110, 160 - 110, 220, 220};
  TBytes Out;
  TJpegBlockStats Stats;
  ASSERT_TRUE(EditJpegBlocks(Source.data(), Source.size(), DefaultLimit, Settings, DrawRing, &Ring, Out, &Stats).Ok());
  const TPixelBuffer Before = Decode(Source), After = Decode(Out);
  const TCoefficients From = ReadCoefficients(Source);
  const std::set<TUnit> Replaced = DifferingUnits(From, ReadCoefficients(Out));
  const uint32_t Uw = UnitWidth(From), Uh = UnitHeight(From);

  // The crop: 96 x 64 pixels across the ring's upper-left stroke, on the MCU grid.
  constexpr uint32_t CropX = 144, CropY = 48, CropW = 96, CropH = 64, Zoom = 4, Gap = 8;
  TPixelBuffer Figure;
  Figure.Reset(3 * CropW * Zoom + 2 * Gap, CropH * Zoom, TPixelLayout::Bgr);
  std::fill(Figure.Bytes.begin(), Figure.Bytes.end(), uint8_t(255));
  int OutsideDifference = 0;
  for (uint32_t Y = 0; Y < CropH * Zoom; ++Y)
    for (uint32_t X = 0; X < CropW * Zoom; ++X) {
      const uint32_t Sx = CropX + X / Zoom, Sy = CropY + Y / Zoom;
      const uint8_t* B = Before.Row(Sy) + Sx * 3;
      const uint8_t* A = After.Row(Sy) + Sx * 3;
      const bool GridLine = (Sx % Uw == 0 && X % Zoom == 0) || (Sy % Uh == 0 && Y % Zoom == 0);
      const bool InReplaced = Replaced.count({Sx / Uw, Sy / Uh}) > 0;
      bool NearReplaced = false;  // within the 2 pixels chroma upsampling reaches
      for (const uint32_t Ny : {Sy - 2, Sy, Sy + 2})
        for (const uint32_t Nx : {Sx - 2, Sx, Sx + 2}) NearReplaced = NearReplaced || Replaced.count({Nx / Uw, Ny / Uh});
      uint8_t Difference[3];
      for (int Ch = 0; Ch < 3; ++Ch) {
        const int D = std::abs(A[Ch] - B[Ch]);
        if (!NearReplaced) OutsideDifference = std::max(OutsideDifference, D);
        Difference[Ch] = uint8_t(std::min(255, D * 8));
      }
      if (GridLine) {
        const uint8_t Grid[3] = {uint8_t(InReplaced ? 60 : 90), uint8_t(InReplaced ? 60 : 90),
                                 uint8_t(InReplaced ? 230 : 90)};  // red around replaced MCUs
        std::memcpy(Difference, Grid, 3);
      }
      std::memcpy(Figure.Row(Y) + X * 3, B, 3);
      std::memcpy(Figure.Row(Y) + (CropW * Zoom + Gap + X) * 3, A, 3);
      std::memcpy(Figure.Row(Y) + (2 * (CropW * Zoom + Gap) + X) * 3, Difference, 3);
    }
  EXPECT_EQ(OutsideDifference, 0);
  EXPECT_GT(Replaced.size(), 0u);
  // The ring's inside stays untouched: fewer MCUs replaced than the rectangle around it holds.
  EXPECT_LT(Stats.McusReplaced, Stats.McusDecoded / 2);
  TEncodeSettings Png;
  Png.Format = TImageFormat::Png;
  TBytes Encoded;
  ASSERT_TRUE(EncodePng(Figure, Png, Encoded).Ok());
  codec_support::WriteFileBytes(std::string(Directory) + "/jpeg-blocks.png", Encoded);
  std::printf("jpeg-blocks.png: %u of %u MCUs decoded, %u replaced\n", Stats.McusDecoded, Stats.Mcus, Stats.McusReplaced);
}

}  // namespace
