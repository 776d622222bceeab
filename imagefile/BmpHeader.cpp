// A BMP file's headers: sizes, pixel layout, masks and where the palette, pixels and profile lie.
#include "imagefile/BmpHeader.h"

#include "imagefile/Bytes.h"

namespace imagefile {

namespace {

constexpr uint32_t ProfileEmbedded = 0x4D424544;  // 'MBED'

}  // namespace

TProblem ReadBmpHeader(const uint8_t* Data, size_t Size, uint64_t MaxPixels, TBmpHeader& Header) {
  Header = TBmpHeader{};
  Header.PixelOffset = LoadLE32(Data + 10);
  Header.HeaderSize = LoadLE32(Data + 14);
  const uint32_t HeaderSize = Header.HeaderSize;
  if (Size < 14 + uint64_t(HeaderSize)) return TProblem::Truncated;
  const uint8_t* H = Data + 14;
  int64_t Width = 0, Height = 0;
  if (HeaderSize == 12) {  // OS/2 core header: 16-bit sizes, 3-byte palette entries
    Width = LoadLE16(H + 4);
    Height = LoadLE16(H + 6);
    Header.Bits = LoadLE16(H + 10);
    Header.PaletteEntrySize = 3;
  } else {
    Width = int32_t(LoadLE32(H + 4));
    Height = int32_t(LoadLE32(H + 8));  // negative: rows stored top-down
    Header.Bits = LoadLE16(H + 14);
    if (HeaderSize >= 20) Header.Compression = LoadLE32(H + 16);
    if (HeaderSize >= 36) Header.ColoursUsed = LoadLE32(H + 32);
  }
  Header.TopDown = Height < 0;
  if (Height < 0) Height = -Height;
  if (Width <= 0 || Height == 0) return TProblem::Corrupt;
  Header.Width = uint32_t(Width);
  Header.Height = uint32_t(Height);
  if (uint64_t(Header.Width) * Header.Height > MaxPixels) return TProblem::TooManyPixels;
  if (Header.PixelOffset >= Size) return TProblem::Truncated;

  // Masks: in the header from V2 (52 bytes) on, else right after a 40-byte header.
  if (Header.Compression == BmpBitFields || Header.Compression == BmpAlphaBitFields) {
    const size_t MaskCount = HeaderSize >= 56 || Header.Compression == BmpAlphaBitFields ? 4 : 3;
    const size_t MaskAt = HeaderSize >= 52 ? 14 + 40 : 14 + size_t(HeaderSize);
    if (Size < MaskAt + MaskCount * 4) return TProblem::Truncated;
    Header.RedMask = LoadLE32(Data + MaskAt);
    Header.GreenMask = LoadLE32(Data + MaskAt + 4);
    Header.BlueMask = LoadLE32(Data + MaskAt + 8);
    if (MaskCount == 4) Header.AlphaMask = LoadLE32(Data + MaskAt + 12);
    Header.PaletteOffset = uint32_t(HeaderSize >= 52 ? 14 + HeaderSize : MaskAt + MaskCount * 4);
  } else {
    if (Header.Bits == 16) {
      Header.RedMask = 0x7C00, Header.GreenMask = 0x03E0, Header.BlueMask = 0x001F;
    } else if (Header.Bits == 32) {  // the fourth byte of BI_RGB pixels is unused
      Header.RedMask = 0xFF0000, Header.GreenMask = 0xFF00, Header.BlueMask = 0xFF;
    }
    Header.PaletteOffset = 14 + HeaderSize;
  }
  if (HeaderSize >= 124 && LoadLE32(H + 56) == ProfileEmbedded) {
    const uint64_t Offset = 14 + uint64_t(LoadLE32(H + 112)), Bytes = LoadLE32(H + 116);
    if (Offset > Size || Bytes > Size - Offset) return TProblem::Truncated;
    Header.ProfileOffset = uint32_t(Offset);
    Header.ProfileSize = uint32_t(Bytes);
  }

  // Uncompressed rows (plain or with bit fields) have a known size: the file must hold them all.
  if (Header.Uncompressed()) {
    const uint16_t Bits = Header.Bits;
    if (Bits != 1 && Bits != 4 && Bits != 8 && Bits != 16 && Bits != 24 && Bits != 32) return TProblem::Corrupt;
    if (Header.Height > (Size - Header.PixelOffset) / Header.RowBytes()) return TProblem::Truncated;
  }
  return TProblem::None;
}

}  // namespace imagefile
