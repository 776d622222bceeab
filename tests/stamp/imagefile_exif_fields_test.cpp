// The EXIF fields a caption is made of, read from the EXIF block the header check finds in a
// JPEG, a PNG, a WebP and a TIFF file, in both byte orders, with their strings as UTF-8.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "imagefile/ExifFields.h"
#include "imagefile/ImageCheck.h"
#include "tests/stamp/imagefile_fixtures.h"

using namespace imagefile;
using namespace imagefile_fixtures;

namespace {

// One IFD entry before layout: its values already in the block's byte order.
struct TEntry {
  uint16_t Tag, Type;
  uint32_t Count;
  TBytes Values;
};

class TTiffBuilder {
 public:
  explicit TTiffBuilder(bool Big) : Big_(Big) {}
  TBytes U16(uint32_t V) const { return Big_ ? TBytes{uint8_t(V >> 8), uint8_t(V)} : TBytes{uint8_t(V), uint8_t(V >> 8)}; }
  TBytes U32(uint32_t V) const {
    TBytes Out = U16(Big_ ? V >> 16 : V & 0xFFFF);
    Append(Out, U16(Big_ ? V & 0xFFFF : V >> 16));
    return Out;
  }
  TEntry Ascii(uint16_t Tag, const std::string& Text) const {
    return {Tag, 2, uint32_t(Text.size() + 1), Bytes(Text + '\0')};
  }
  TEntry Short(uint16_t Tag, uint32_t V) const { return {Tag, 3, 1, U16(V)}; }
  TEntry Long(uint16_t Tag, uint32_t V) const { return {Tag, 4, 1, U32(V)}; }
  TEntry Rational(uint16_t Tag, uint32_t N, uint32_t D) const {
    TBytes V = U32(N);
    Append(V, U32(D));
    return {Tag, 5, 1, V};
  }

  // Header, Pixels (from offset 8), IFD0 with Ifd0's entries and, when Exif is not empty, a pointer
  // to the EXIF IFD after it; values longer than four bytes after both.
  TBytes Build(std::vector<TEntry> Ifd0, const std::vector<TEntry>& Exif, const TBytes& Pixels = {}) const {
    TBytes Out = Big_ ? TBytes{'M', 'M', 0, 42} : TBytes{'I', 'I', 42, 0};
    const size_t Ifd0At = 8 + Pixels.size() + (Pixels.size() & 1);
    Append(Out, U32(uint32_t(Ifd0At)));
    Append(Out, Pixels);
    Out.resize(Ifd0At, 0);
    if (!Exif.empty()) Ifd0.push_back(Long(0x8769, 0));  // patched below
    std::sort(Ifd0.begin(), Ifd0.end(), [](const TEntry& A, const TEntry& B) { return A.Tag < B.Tag; });
    const size_t ExifAt = Ifd0At + 2 + 12 * Ifd0.size() + 4;
    size_t ValuesAt = ExifAt + (Exif.empty() ? 0 : 2 + 12 * Exif.size() + 4);
    TBytes Values;
    const auto WriteIfd = [&](const std::vector<TEntry>& Entries) {
      Append(Out, U16(uint32_t(Entries.size())));
      for (const TEntry& E : Entries) {
        Append(Out, U16(E.Tag));
        Append(Out, U16(E.Type));
        Append(Out, U32(E.Count));
        TBytes V = E.Tag == 0x8769 ? U32(uint32_t(ExifAt)) : E.Values;
        if (V.size() <= 4) {
          V.resize(4, 0);
          Append(Out, V);
        } else {
          Append(Out, U32(uint32_t(ValuesAt + Values.size())));
          Append(Values, V);
          if (Values.size() & 1) Values.push_back(0);
        }
      }
      Append(Out, U32(0));
    };
    WriteIfd(Ifd0);
    if (!Exif.empty()) WriteIfd(Exif);
    Append(Out, Values);
    return Out;
  }

 private:
  bool Big_;
};

// A camera's fields, the artist in Latin-1 as older programs wrote it.
std::vector<TEntry> CameraIfd0(const TTiffBuilder& T) {
  return {T.Ascii(0x010F, "Canon"), T.Ascii(0x0110, "Canon EOS R5   "), T.Ascii(0x0132, "2023:01:02 03:04:05"),
          T.Ascii(0x013B, "J\xFCrgen M\xFCller"), T.Ascii(0x8298, "\xC2\xA9 Studio \xC3\x85se")};
}
std::vector<TEntry> CameraExif(const TTiffBuilder& T) {
  return {T.Rational(0x829A, 1, 250), T.Rational(0x829D, 56, 10), T.Short(0x8827, 200),
          T.Ascii(0x9003, "2024:05:01 14:03:09"), T.Rational(0x920A, 35, 1), T.Ascii(0xA434, "RF24-70mm F2.8 L")};
}

void ExpectCamera(const TExifFields& F) {
  EXPECT_EQ(F.Make, "Canon");
  EXPECT_EQ(F.Model, "Canon EOS R5");
  EXPECT_EQ(F.DateTaken, "2024:05:01 14:03:09");  // the original's, not the file's DateTime
  EXPECT_EQ(F.Artist, "J\xC3\xBCrgen M\xC3\xBCller");
  EXPECT_EQ(F.Copyright, "\xC2\xA9 Studio \xC3\x85se");
  EXPECT_EQ(F.Lens, "RF24-70mm F2.8 L");
  EXPECT_EQ(F.ExposureTime.Numerator, 1u);
  EXPECT_EQ(F.ExposureTime.Denominator, 250u);
  EXPECT_EQ(F.FNumber.Numerator, 56u);
  EXPECT_EQ(F.FNumber.Denominator, 10u);
  EXPECT_EQ(F.FocalLength.Numerator, 35u);
  EXPECT_EQ(F.FocalLength.Denominator, 1u);
  EXPECT_EQ(F.Iso, 200u);
}

TExifFields FieldsOfFile(const TBytes& File, TImageFormat Format) {
  THeaderInfo Info;
  EXPECT_EQ(InspectImage(File.data(), File.size(), UINT64_MAX, Info), TProblem::None);
  EXPECT_EQ(Info.Format, Format);
  EXPECT_GT(Info.ExifSize, 0u);
  EXPECT_LE(Info.ExifOffset + Info.ExifSize, File.size());
  return ReadExifFields(File.data() + Info.ExifOffset, Info.ExifSize);
}

TEST(ExifFields, ReadFromTheExifBlockOfEachFormatInBothByteOrders) {
  for (const bool Big : {false, true}) {
    SCOPED_TRACE(Big ? "big-endian" : "little-endian");
    const TTiffBuilder T(Big);
    const TBytes Block = T.Build(CameraIfd0(T), CameraExif(T));
    {
      SCOPED_TRACE("JPEG APP1");
      TJpegSpec Spec;
      Spec.Apps = {ExifSegment(Block)};
      ExpectCamera(FieldsOfFile(MakeJpeg(Spec), TImageFormat::Jpeg));
    }
    {
      SCOPED_TRACE("PNG eXIf");
      ExpectCamera(FieldsOfFile(MakePng(4, 4, {PngChunk("eXIf", Block)}), TImageFormat::Png));
    }
    for (const bool JpegId : {false, true}) {
      SCOPED_TRACE(JpegId ? "WebP EXIF with JPEG's identifier" : "WebP EXIF");
      TBytes Exif = JpegId ? Bytes(std::string("Exif\0\0", 6)) : TBytes();
      Append(Exif, Block);
      ExpectCamera(FieldsOfFile(MakeWebp({.Extended = true, .Exif = Exif}), TImageFormat::WebP));
    }
    {
      SCOPED_TRACE("TIFF, its own IFD0");
      std::vector<TEntry> Ifd0 = CameraIfd0(T);
      const uint32_t Width = 6, Height = 2;
      for (const TEntry& E : {T.Short(256, Width), T.Short(257, Height), T.Short(258, 8), T.Short(259, 1),
                              T.Short(262, 1), T.Long(273, 8), T.Short(277, 1), T.Short(278, Height),
                              T.Long(279, Width * Height)})
        Ifd0.push_back(E);
      const TBytes Tiff = T.Build(Ifd0, CameraExif(T), TBytes(Width * Height, 0x80));
      ExpectCamera(FieldsOfFile(Tiff, TImageFormat::Tiff));
    }
  }
}

TEST(ExifFields, AFileWithoutExifHasNoBlock) {
  for (const TBytes& File : {MakeJpeg({}), MakePng(4, 4), MakeWebp({.Extended = true})}) {
    THeaderInfo Info;
    ASSERT_EQ(InspectImage(File.data(), File.size(), UINT64_MAX, Info), TProblem::None);
    EXPECT_EQ(Info.ExifSize, 0u);
  }
}

TEST(ExifFields, TheFilesDateTimeStandsInForTheOriginalsAndWhatIsMissingStaysEmpty) {
  const TTiffBuilder T(false);
  const TBytes NoExifIfd = T.Build({T.Ascii(0x0132, "2020:02:29 23:59:00"), T.Ascii(0x010F, "SONY")}, {});
  const TExifFields F = ReadExifFields(NoExifIfd.data(), NoExifIfd.size());
  EXPECT_EQ(F.DateTaken, "2020:02:29 23:59:00");
  EXPECT_EQ(F.Make, "SONY");
  EXPECT_EQ(F.Model, "");
  EXPECT_EQ(F.Artist, "");
  EXPECT_FALSE(F.ExposureTime.Given());
  EXPECT_FALSE(F.FNumber.Given());
  EXPECT_EQ(F.Iso, 0u);
}

// Offsets outside the block, values of the wrong type, a block that is no TIFF: nothing is read
// from what is broken, the rest still is.
TEST(ExifFields, BrokenEntriesAreLeftOutAndTheRestIsRead) {
  const TTiffBuilder T(false);
  TBytes Block = T.Build({T.Ascii(0x010F, "Nikon"), T.Ascii(0x013B, "Someone Else")},
                         {T.Short(0x829A, 250), T.Rational(0x829D, 8, 1)});
  // The artist's value: its offset moved past the block's end.
  const TBytes ArtistTag = T.U16(0x013B);
  const auto At = std::search(Block.begin(), Block.end(), ArtistTag.begin(), ArtistTag.end());
  ASSERT_NE(At, Block.end());
  const size_t OffsetField = size_t(At - Block.begin()) + 8;
  const TBytes Far = T.U32(uint32_t(Block.size() + 100));
  std::copy(Far.begin(), Far.end(), Block.begin() + OffsetField);
  TExifFields F = ReadExifFields(Block.data(), Block.size());
  EXPECT_EQ(F.Make, "Nikon");
  EXPECT_EQ(F.Artist, "");
  EXPECT_FALSE(F.ExposureTime.Given());  // a SHORT where a RATIONAL belongs
  EXPECT_EQ(F.FNumber.Numerator, 8u);
  // Cut inside the EXIF IFD: IFD0's strings still read, the EXIF IFD's do not.
  // (8 header bytes, IFD0 of two entries up to 38, the EXIF IFD's count, its entry cut off.)
  const TBytes Whole = T.Build({T.Ascii(0x010F, "Nik")}, {T.Rational(0x829D, 8, 1)});
  F = ReadExifFields(Whole.data(), 44);
  EXPECT_EQ(F.Make, "Nik");
  EXPECT_FALSE(F.FNumber.Given());
  F = ReadExifFields(Whole.data(), Whole.size());
  EXPECT_EQ(F.FNumber.Numerator, 8u);
  const TBytes Text = Bytes("not a TIFF block at all");
  F = ReadExifFields(Text.data(), Text.size());
  EXPECT_EQ(F.Make, "");
}

TEST(ExifFields, StringsEndAtTheirNulLoseTrailingSpacesAndAreUtf8OrReadAsLatin1) {
  const struct {
    std::string Bytes;
    std::string Utf8;
  } Cases[] = {
      {"Canon", "Canon"},
      {std::string("Canon\0\0\0", 8), "Canon"},
      {"NIKON    ", "NIKON"},
      {std::string("first\0second", 12), "first"},
      {"  leading kept", "  leading kept"},
      {"\xC3\x89lise \xE2\x84\xA2", "\xC3\x89lise \xE2\x84\xA2"},  // well-formed UTF-8 as it is
      {"\xC9lise", "\xC3\x89lise"},                                // Latin-1
      {"caf\xE9 \xC3\xA9", "caf\xC3\xA9 \xC3\x83\xC2\xA9"},         // not UTF-8 as a whole: every byte Latin-1
      {"", ""},
      {"   ", ""},
  };
  for (const auto& Case : Cases) EXPECT_EQ(ExifString(Case.Bytes), Case.Utf8) << Case.Bytes;
}

}  // namespace
