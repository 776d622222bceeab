// A BMP file's headers (file header, DIB header of any size, bit-field masks) read once, for both the
// structure check and the decoder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imagefile/ImageCheck.h"

namespace imagefile {

enum : uint32_t { BmpRgb = 0, BmpRle8 = 1, BmpRle4 = 2, BmpBitFields = 3, BmpAlphaBitFields = 6 };

struct TBmpHeader {
  uint32_t PixelOffset = 0;   // of the pixel data, from the file's start
  uint32_t HeaderSize = 0;    // of the DIB header: 12 (OS/2 core), 16/64 (OS/2 2), 40, 52, 56, 108, 124
  uint32_t Width = 0, Height = 0;
  bool TopDown = false;       // a negative height: the first row stored is the top one
  uint16_t Bits = 0;
  uint32_t Compression = BmpRgb;
  uint32_t ColoursUsed = 0;   // 0: all that Bits allow
  // Channel masks of 16- and 32-bit pixels (the defaults of BI_RGB unless bit fields give others);
  // AlphaMask 0: no alpha.
  uint32_t RedMask = 0, GreenMask = 0, BlueMask = 0, AlphaMask = 0;
  uint32_t PaletteOffset = 0; // the colour table's start, from the file's start
  uint32_t PaletteEntrySize = 4;  // 3 in OS/2 core files
  uint32_t ProfileOffset = 0, ProfileSize = 0;  // an embedded ICC profile (V5), from the file's start

  bool Uncompressed() const {
    return Compression == BmpRgb || Compression == BmpBitFields || Compression == BmpAlphaBitFields;
  }
  // Bytes in one stored row of uncompressed pixels (padded to 4).
  uint64_t RowBytes() const { return (uint64_t(Width) * Bits + 31) / 32 * 4; }
};

// Reads the headers of a file SniffFormat calls BMP; refuses more than MaxPixels before anything else
// is checked. For uncompressed pixels, the file must hold every row (Truncated otherwise).
// Header holds what was learnt even when a problem is returned.
TProblem ReadBmpHeader(const uint8_t* Data, size_t Size, uint64_t MaxPixels, TBmpHeader& Header);

}  // namespace imagefile
