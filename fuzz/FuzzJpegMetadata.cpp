// Fuzzes the JPEG metadata carried from a source photo to its output (JpegMetadata.h): the segments
// taken before the first scan (EXIF, XMP, ICC, IPTC), the EXIF thumbnail dropped from a payload in
// place, EXIF and XMP set upright for a new size, the ICC profile replaced in chunks, and everything
// spliced into an encoded JPEG: here the input itself, whose structure must stay whole.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "imagefile/ImageCheck.h"
#include "imagefile/JpegMetadata.h"

namespace {

using namespace imagefile;

// Each segment a whole marker segment, its length field its size.
bool SegmentsWhole(const TJpegMetadata& Meta) {
  for (const std::vector<uint8_t>& Segment : Meta.Segments)
    if (Segment.size() < 4 || Segment.size() > 2 + 0xFFFF || Segment[0] != 0xFF ||
        (size_t(Segment[2]) << 8 | Segment[3]) != Segment.size() - 2)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const fuzz::TInput Input(Data, Size);
  TJpegMetadata Meta;
  if (!ExtractJpegMetadata(Input.Data(), Input.Size(), Meta)) return 0;
  fuzz::Require(SegmentsWhole(Meta), "the segments taken are whole");

  // The block path keeps the segments but for the EXIF thumbnail, dropped in the payload's place.
  for (const std::vector<uint8_t>& Segment : Meta.Segments) {
    fuzz::TInput Payload(Segment.data() + 4, Segment.size() - 4);
    fuzz::Require(DropJpegExifThumbnail(Segment[1], Payload.MutableData(), Payload.Size()) <= Payload.Size(),
                  "the payload without its thumbnail is no larger");
  }

  // The full path: upright, a new size, the output's own profile.
  NormaliseJpegMetadata(Meta, 4000, 3000);
  fuzz::Require(SegmentsWhole(Meta), "the segments set upright are whole");
  DropIccProfile(Meta);
  const std::vector<uint8_t> Icc(Input.Data(), Input.Data() + Input.Size() / 2);
  AddIccProfile(Meta, Icc);
  fuzz::Require(SegmentsWhole(Meta), "the profile's segments are whole");

  const std::vector<uint8_t> Encoded(Input.Data(), Input.Data() + Input.Size());
  std::vector<uint8_t> Out;
  if (!SpliceJpegMetadata(Encoded, Meta, Out)) return 0;
  THeaderInfo Before, After;
  if (InspectImage(Encoded.data(), Encoded.size(), fuzz::MaxPixels, Before) == TProblem::None)
    fuzz::Require(InspectImage(Out.data(), Out.size(), fuzz::MaxPixels, After) == TProblem::None,
                  "a whole JPEG stays whole with the metadata spliced in");
  return 0;
}
