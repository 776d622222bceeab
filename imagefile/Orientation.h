// EXIF/TIFF orientations 1..8: where an upright point lies in the stored pixels, and turning a
// pixel buffer upright.
#pragma once

#include <cstdint>

#include "imagefile/codec/Codec.h"

namespace imagefile {

// An affine map x' = M11 x + M21 y + Dx, y' = M12 x + M22 y + Dy, laid out as GDI+'s matrices are.
struct TAffine {
  float M11 = 1, M12 = 0, M21 = 0, M22 = 1, Dx = 0, Dy = 0;
};

// Whether Orientation stores the picture on its side (5..8): its upright width is the stored height.
inline bool SwapsSides(uint16_t Orientation) { return Orientation >= 5 && Orientation <= 8; }

// Maps a point of the upright picture to the stored image's coordinates, for an image stored
// StoredWidth x StoredHeight with Orientation (anything outside 1..8 counts as 1): the drawing's
// transform, in floats as GDI+ takes it, which hold the sides exactly up to 2^24 pixels.
TAffine UprightToStored(uint16_t Orientation, uint32_t StoredWidth, uint32_t StoredHeight);

// The stored pixels of the upright rectangle X, Y, Width x Height (inside the upright picture), for
// an image stored StoredWidth x StoredHeight with Orientation. Quarter turns and mirrors only, so
// whole pixels stay whole pixels: counted in integers, exact for any side.
TPixelRect MapRect(uint16_t Orientation, uint32_t StoredWidth, uint32_t StoredHeight, uint32_t X, uint32_t Y,
                   uint32_t Width, uint32_t Height);

// Turns Pixels upright; flips and the half turn in place, quarter turns through a second buffer
// (Spare, whose memory is kept for the next image and swapped with Pixels').
void TurnUpright(TPixelBuffer& Pixels, uint16_t Orientation, TPixelBuffer& Spare);

}  // namespace imagefile
