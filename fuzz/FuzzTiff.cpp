// Fuzzes a TIFF's way to its pixels (FuzzDecode.h): the structure check (TiffView over the IFDs
// and strips), IFD0 read as EXIF fields, libtiff through TiffCodec (its first page).
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::DecodeAsLumstamp(imagefile::TImageFormat::Tiff, Data, Size);
  return 0;
}
