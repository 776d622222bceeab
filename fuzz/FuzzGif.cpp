// Fuzzes a GIF's way to its pixels (FuzzDecode.h): the block walk of the structure check, giflib
// through GifCodec (the first frame on its logical screen, transparency, local colour tables).
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::DecodeAsLumstamp(imagefile::TImageFormat::Gif, Data, Size);
  return 0;
}
