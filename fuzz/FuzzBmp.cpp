// Fuzzes a BMP's way to its pixels: our own header reader (ReadBmpHeader: DIB headers of every size,
// bit-field masks, the palette and an embedded profile's place) and our own decoder (BmpCodec: 1 to 32
// bits, RLE8 and RLE4, bit fields), through the structure check and DecodeImage (FuzzDecode.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzDecode.h"
#include "imagefile/BmpHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  {
    // The header alone (of a file sniffed as BMP, as its callers have it), at the largest --max-pixels,
    // so that no pixel limit stops it early: the rows it takes as there must lie in the file.
    const fuzz::TInput Input(Data, Size);
    imagefile::TBmpHeader Header;
    if (imagefile::SniffFormat(Input.Data(), Input.Size()) == imagefile::TImageFormat::Bmp &&
        imagefile::ReadBmpHeader(Input.Data(), Input.Size(), 1'000'000'000, Header) == imagefile::TProblem::None &&
        Header.Uncompressed())
      fuzz::Require(Header.PixelOffset + Header.RowBytes() * Header.Height <= Input.Size(),
                    "an uncompressed BMP's rows lie in the file");
  }
  fuzz::DecodeAsLumstamp(imagefile::TImageFormat::Bmp, Data, Size);
  return 0;
}
