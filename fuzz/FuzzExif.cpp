// Fuzzes our reader of TIFF structures as EXIF blocks (a JPEG's APP1, a PNG's eXIf, a WebP's EXIF, a
// TIFF file's IFD0): TTiffView over every entry of IFD0, the orientation, the caption's fields
// (ReadExifFields) as --text shows them (AddExifFacts), and the rewrites done in place for an output
// turned upright or stripped of its thumbnail (NormaliseExifTiff, DropExifThumbnail).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "imagefile/Exif.h"
#include "imagefile/ExifFields.h"
#include "imagefile/TiffView.h"
#include "lumstamp/PhotoFacts.h"

namespace {

using namespace imagefile;

// Every value of IFD0's entries, as a reader of any tag would ask for them.
void ReadIfd0(const TTiffView& Tiff) {
  uint16_t Count = 0;
  if (!Tiff.IfdCount(Tiff.FirstIfd(), Count)) return;
  for (uint16_t I = 0; I < Count; ++I) {
    const TTiffEntry Entry = Tiff.Entry(Tiff.FirstIfd(), I);
    size_t Offset = 0, Bytes = 0;
    if (Tiff.ValueSpan(Entry, Offset, Bytes)) fuzz::Require(Tiff.InRange(Offset, Bytes), "a value's span lies in the block");
    uint32_t Value = 0;
    uint32_t At = 0;
    while (At < Entry.Count && At < 4 && Tiff.Value(Entry, At, Value)) ++At;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::TInput Input(Data, Size);
  {
    const TTiffView Tiff(static_cast<const uint8_t*>(Input.Data()), Input.Size());
    ReadIfd0(Tiff);
    const uint16_t Orientation = ReadOrientation(Tiff);
    fuzz::Require(Orientation >= 1 && Orientation <= 8, "the orientation is 1 to 8");
    lumstamp::TPhotoFacts Facts;
    lumstamp::AddExifFacts(ReadExifFields(Input.Data(), Input.Size()), Facts);
  }
  // The rewrites work in place on a copy of the segment, as JpegMetadata does.
  fuzz::TInput Copy(Input.Data(), Input.Size());
  const size_t Upright = NormaliseExifTiff(Copy.MutableData(), Copy.Size(), 4000, 3000);
  fuzz::Require(Upright <= Size, "the normalised block is no larger");
  ReadExifFields(Copy.Data(), Upright);
  std::memcpy(Copy.MutableData(), Input.Data(), Size);
  const size_t Stripped = DropExifThumbnail(Copy.MutableData(), Copy.Size());
  fuzz::Require(Stripped <= Size, "the block without its thumbnail is no larger");
  ReadExifFields(Copy.Data(), Stripped);
  return 0;
}
