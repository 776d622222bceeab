// Fuzzes a WebP's way to its pixels (FuzzDecode.h): the RIFF chunk walk of the structure check,
// the EXIF chunk's fields, libwebp through WebpCodec (lossy, lossless, alpha, the extended container).
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::DecodeAsLumstamp(imagefile::TImageFormat::WebP, Data, Size);
  return 0;
}
