// Small helpers the codecs share: the pixel limit and the buffer's row padding.
#pragma once

#include <cstdint>
#include <cstring>

#include "imagefile/codec/Codec.h"

namespace imagefile {

inline bool ExceedsPixelLimit(uint64_t Width, uint64_t Height, uint64_t MaxPixels) {
  return Width * Height > MaxPixels;
}

// Zeroes the bytes between each row's last pixel and the next row, so the buffer's every byte is
// defined and an encoder that reads whole strides writes the same bytes every run.
inline void ZeroRowPadding(TPixelBuffer& Pixels) {
  const size_t Used = size_t(Pixels.Width) * Pixels.Channels();
  if (Pixels.Stride == Used) return;
  for (uint32_t Y = 0; Y < Pixels.Height; ++Y) std::memset(Pixels.Row(Y) + Used, 0, Pixels.Stride - Used);
}

}  // namespace imagefile
