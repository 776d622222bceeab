// JPEG metadata carried from a photo to its re-encoded, upright result: which segments are taken,
// what is rewritten in them (orientation, pixel dimensions, thumbnail), and where they are put.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "imagefile/ImageCheck.h"
#include "imagefile/JpegMetadata.h"
#include "tests/stamp/imagefile_fixtures.h"

using namespace imagefile;
using namespace imagefile_fixtures;

namespace {

// Id and Rest are joined; identifiers ending in NUL are built with explicit lengths so the NUL is
// kept.
TBytes AppSegment(uint8_t Marker, const std::string& Id, const std::string& Rest) {
  return JpegSegment(Marker, Bytes(Id + Rest));
}

// The two ICC segments carry parts 1 and 2 of 2, so both must be kept in order; MPF shares their
// APP2 marker but not their identifier.
const TBytes Icc1 = AppSegment(0xE2, std::string("ICC_PROFILE\0", 12), "\x01\x02profile part one");
const TBytes Icc2 = AppSegment(0xE2, std::string("ICC_PROFILE\0", 12), "\x02\x02profile part two");
const TBytes Iptc = AppSegment(0xED, std::string("Photoshop 3.0\0", 14), "8BIM\x04\x04 caption");
const TBytes Adobe = AppSegment(0xEE, "Adobe", "\x00\x64\x00\x00\x00\x00\x01");
const TBytes Mpf = AppSegment(0xE2, std::string("MPF\0", 4), "II*\0 multi-picture index");
const TBytes Comment = JpegSegment(0xFE, Bytes("a comment"));

bool Contains(const TBytes& Haystack, const TBytes& Needle) {
  return std::search(Haystack.begin(), Haystack.end(), Needle.begin(), Needle.end()) != Haystack.end();
}

TEST(JpegMetadata, ExtractsExifXmpIccAndIptcInSourceOrderAndNothingElse) {
  const TBytes Exif = ExifSegment(MakeExif({.Orientation = 6}).Tiff);
  const TBytes Xmp = XmpSegment("<x:xmpmeta/>");
  TJpegSpec Spec;
  Spec.Apps = {Icc1, Exif, Mpf, Adobe, Xmp, Comment, Icc2, Iptc};
  const TBytes Jpeg = MakeJpeg(Spec);
  TJpegMetadata Meta;
  ASSERT_TRUE(ExtractJpegMetadata(Jpeg.data(), Jpeg.size(), Meta));
  // ICC, EXIF, XMP and IPTC are kept in file order while MPF, Adobe, the comment and JFIF are
  // dropped, so the choice follows each segment's identifier rather than its marker alone.
  EXPECT_EQ(Meta.Segments, (std::vector<TBytes>{Icc1, Exif, Xmp, Icc2, Iptc}));

  // Segments after the first scan are not metadata of the picture; a broken header is refused.
  TBytes Late = MakeJpeg({});
  // Inserting before the last two bytes puts the IPTC segment between the scan data and EOI.
  Late.insert(Late.end() - 2, Iptc.begin(), Iptc.end());
  ASSERT_TRUE(ExtractJpegMetadata(Late.data(), Late.size(), Meta));
  EXPECT_TRUE(Meta.Segments.empty());
  // 40 bytes end inside the first ICC segment: SOI and JFIF take 20 bytes and Icc1 is 34 long.
  const TBytes Text = Bytes("not a JPEG"), HeaderCut = Cut(Jpeg, 40);
  EXPECT_FALSE(ExtractJpegMetadata(Text.data(), Text.size(), Meta));
  EXPECT_FALSE(ExtractJpegMetadata(HeaderCut.data(), HeaderCut.size(), Meta));
}

// The EXIF segment of a photo taken turned (16 x 8 stored, orientation 6), after normalising for
// the upright 8 x 16 image.
TEST(JpegMetadata, ExifGetsOrientationOneTheUprightSizeAndNoThumbnailInBothByteOrders) {
  const TBytes Thumbnail = MakeJpeg({});
  for (const bool Big : {false, true}) {
    for (const uint16_t Type : {uint16_t(3), uint16_t(4)}) {
      for (const bool ThumbnailFirst : {false, true}) {
        SCOPED_TRACE(testing::Message() << (Big ? "big" : "little") << "-endian, dimensions of type " << Type
                                        << (ThumbnailFirst ? ", thumbnail first" : ", thumbnail last"));
        const TExifLayout L = MakeExif({.BigEndian = Big, .Orientation = 6, .DimensionType = Type,
                                        .PixelX = 16, .PixelY = 8, .Thumbnail = Thumbnail,
                                        .ThumbnailFirst = ThumbnailFirst});
        // The photo is stored 16 x 8 with orientation 6, so the upright size passed here is 8 wide
        // and 16 high.
        TJpegMetadata Meta{{ExifSegment(L.Tiff)}};
        NormaliseJpegMetadata(Meta, 8, 16);
        const TBytes& Segment = Meta.Segments[0];
        // Ten bytes of marker, length and "Exif\0\0" come before the TIFF block.
        const TBytes Tiff(Segment.begin() + 10, Segment.end());
        EXPECT_EQ(size_t(Segment[2] << 8 | Segment[3]), Segment.size() - 2) << "length field";
        // Cut where IFD1 starts when it and the thumbnail end the block; blanked in place otherwise.
        ASSERT_EQ(Tiff.size(), ThumbnailFirst ? L.Tiff.size() : L.Ifd1);
        EXPECT_EQ(ReadU16(Tiff, L.OrientationValue, Big), 1u);
        const auto Dimension = [&](size_t At) { return Type == 3 ? ReadU16(Tiff, At, Big) : ReadU32(Tiff, At, Big); };
        EXPECT_EQ(Dimension(L.PixelXValue), 8u);
        EXPECT_EQ(Dimension(L.PixelYValue), 16u);
        // The cleared link tells readers there is no IFD1, even in the leading layout where the
        // block keeps its length.
        EXPECT_EQ(ReadU32(Tiff, L.NextIfdField, Big), 0u) << "IFD1 still linked";
        EXPECT_FALSE(Contains(Tiff, Thumbnail)) << "thumbnail bytes left";
        // The out-of-line Make string must still sit at its old offset, so nothing before it
        // moved.
        EXPECT_EQ(std::string(Tiff.begin() + L.MakeOffset, Tiff.begin() + L.MakeOffset + 6), "Camera");
      }
    }
  }
}

TEST(JpegMetadata, ExifWithoutThumbnailOrDimensionsKeepsItsSize) {
  const TExifLayout L = MakeExif({.BigEndian = true, .Orientation = 3});
  TJpegMetadata Meta{{ExifSegment(L.Tiff), Iptc}};
  NormaliseJpegMetadata(Meta, 20, 10);
  TBytes Expected = L.Tiff;
  // Big-endian SHORT 3 is 00 03, so orientation 1 changes only its second byte; without dimensions
  // or thumbnail nothing else differs.
  Expected[L.OrientationValue + 1] = 1;
  EXPECT_EQ(Meta.Segments[0], ExifSegment(Expected));
  // Segments other than EXIF pass through unchanged.
  EXPECT_EQ(Meta.Segments[1], Iptc);
}

TEST(JpegMetadata, XmpOrientationAndDimensionsAreSetAsAttributesOrElements) {
  // xtiff:Orientation must stay 6: only the exact tiff prefix is rewritten, with either quote
  // style and spaces around the equals sign.
  const std::string Attributes =
      "<rdf:Description xmlns:tiff='http://ns.adobe.com/tiff/1.0/' tiff:Orientation=\"6\"\n"
      "  exif:PixelXDimension = '4000' exif:PixelYDimension=\"3000\" xtiff:Orientation=\"6\"/>";
  const std::string Elements =
      "<rdf:Description><tiff:Orientation>8</tiff:Orientation>"
      "<exif:PixelXDimension>4000</exif:PixelXDimension></rdf:Description>";
  const struct {
    std::string Packet, Expected;
  } Cases[] = {
      {Attributes,
       "<rdf:Description xmlns:tiff='http://ns.adobe.com/tiff/1.0/' tiff:Orientation=\"1\"\n"
       "  exif:PixelXDimension = '3000' exif:PixelYDimension=\"4000\" xtiff:Orientation=\"6\"/>"},
      {Elements,
       "<rdf:Description><tiff:Orientation>1</tiff:Orientation>"
       "<exif:PixelXDimension>3000</exif:PixelXDimension></rdf:Description>"},
      {"<x:xmpmeta>no orientation here</x:xmpmeta>", "<x:xmpmeta>no orientation here</x:xmpmeta>"},
  };
  // The element case has no PixelYDimension and none is added; a packet without orientation stays
  // as it is.
  for (const auto& C : Cases) {
    TJpegMetadata Meta{{XmpSegment(C.Packet)}};
    // 3000 x 4000 is the upright size, so PixelX 4000 becomes 3000 and PixelY 3000 becomes 4000.
    NormaliseJpegMetadata(Meta, 3000, 4000);
    EXPECT_EQ(Meta.Segments[0], XmpSegment(C.Expected));
  }
}

TEST(JpegMetadata, SpliceReplacesTheEncodersOwnMetadataAfterSoiOrJfif) {
  const TBytes Exif = ExifSegment(MakeExif({.Orientation = 1}).Tiff);
  const TBytes EncoderExif = ExifSegment(MakeExif({.BigEndian = true}).Tiff);
  const TJpegMetadata Meta{{Exif, Icc1, Iptc}};
  for (const bool Jfif : {true, false}) {
    SCOPED_TRACE(Jfif ? "with JFIF" : "without JFIF");
    TJpegSpec Spec;
    Spec.Jfif = Jfif;
    Spec.Apps = {EncoderExif, XmpSegment("<encoder/>"), Adobe};
    const TBytes Encoded = MakeJpeg(Spec);
    TBytes Out;
    ASSERT_TRUE(SpliceJpegMetadata(Encoded, Meta, Out));
    // JFIF stays first when present, then the carried segments in their order, then the encoder's
    // Adobe segment, then the tables and the scan; the encoder's EXIF and XMP are gone.
    std::vector<uint8_t> Expected{0xE1, 0xE2, 0xED, 0xEE, 0xDB, 0xC0, 0xC4, 0xDA};
    if (Jfif) Expected.insert(Expected.begin(), 0xE0);
    EXPECT_EQ(MarkersToScan(Out), Expected);
    EXPECT_TRUE(Contains(Out, Exif) && Contains(Out, Icc1) && Contains(Out, Iptc) && Contains(Out, Adobe));
    EXPECT_FALSE(Contains(Out, EncoderExif));
    EXPECT_TRUE(std::equal(Out.begin() + FindScan(Out), Out.end(), Encoded.begin() + FindScan(Encoded),
                           Encoded.end()))
        << "scan data changed";
  }
  // No metadata: the encoder's own is still removed.
  TJpegSpec Spec;
  Spec.Apps = {EncoderExif};
  TBytes Out;
  ASSERT_TRUE(SpliceJpegMetadata(MakeJpeg(Spec), {}, Out));
  // Removing the encoder's EXIF leaves exactly the plain default JPEG.
  EXPECT_EQ(Out, MakeJpeg({}));
  EXPECT_FALSE(SpliceJpegMetadata(Bytes("not a JPEG"), Meta, Out));
}

// From a turned photo with a thumbnail to the stamped result, as lumstamp does it.
TEST(JpegMetadata, ARotatedPhotosMetadataReadsUprightAfterTheWholeRoundTrip) {
  const TBytes Thumbnail = MakeJpeg({.Width = 4, .Height = 2});
  TJpegSpec Source;
  Source.Apps = {ExifSegment(MakeExif({.BigEndian = true, .Orientation = 8, .DimensionType = 4, .PixelX = 16,
                                       .PixelY = 8, .Thumbnail = Thumbnail}).Tiff),
                 XmpSegment("<d tiff:Orientation=\"8\"/>"), Icc1};
  const TBytes Photo = MakeJpeg(Source);
  THeaderInfo Info;
  // Before processing, the photo reads as turned, with orientation 8.
  ASSERT_EQ(InspectImage(Photo.data(), Photo.size(), 1000, Info), TProblem::None);
  ASSERT_EQ(Info.Orientation, 8);

  TJpegMetadata Meta;
  ASSERT_TRUE(ExtractJpegMetadata(Photo.data(), Photo.size(), Meta));
  // The source is stored 16 x 8, so the upright size is 8 x 16, the size of the encoder's output
  // below.
  NormaliseJpegMetadata(Meta, 8, 16);
  TBytes Stamped;
  ASSERT_TRUE(SpliceJpegMetadata(MakeJpeg({.Width = 8, .Height = 16}), Meta, Stamped));
  ASSERT_EQ(InspectImage(Stamped.data(), Stamped.size(), 1000, Info), TProblem::None);
  EXPECT_EQ(Info.Width, 8u);
  EXPECT_EQ(Info.Height, 16u);
  // Orientation 1 can only come from the carried, rewritten EXIF, since the encoder's JPEG has no
  // EXIF of its own.
  EXPECT_EQ(Info.Orientation, 1);
  EXPECT_FALSE(Contains(Stamped, Thumbnail));
  EXPECT_TRUE(Contains(Stamped, Bytes("tiff:Orientation=\"1\"")));
  EXPECT_TRUE(Contains(Stamped, Icc1));
}

}  // namespace
