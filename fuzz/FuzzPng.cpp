// Fuzzes a PNG's way to its pixels (FuzzDecode.h): the chunk walk of the structure check, the eXIf
// chunk's EXIF fields, libpng through PngCodec (palette, grey, 16 bits, transparency, iCCP).
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::DecodeAsLumstamp(imagefile::TImageFormat::Png, Data, Size);
  return 0;
}
