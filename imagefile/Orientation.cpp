// Orientation arithmetic, and turning a buffer upright.
#include "imagefile/Orientation.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "imagefile/codec/CodecSupport.h"

namespace imagefile {

namespace {

// The map of an orientation, x' = M11 x + M21 y + Dx, y' = M12 x + M22 y + Dy, in integers: with the
// stored image's far edges at W and H, the pixel edges for points (W, H = the sides), the last
// pixel's index for pixel positions (W - 1, H - 1). Exact for any side, where a float holds whole
// numbers only up to 2^24 (16,777,219 would read as 16,777,220, a row past the image).
struct TWholeMap {
  int64_t M11 = 1, M12 = 0, M21 = 0, M22 = 1, Dx = 0, Dy = 0;
};

TWholeMap OrientationMap(uint16_t Orientation, int64_t W, int64_t H) {
  switch (Orientation) {
    case 2: return {-1, 0, 0, 1, W, 0};   // mirrored left to right
    case 3: return {-1, 0, 0, -1, W, H};  // half turn
    case 4: return {1, 0, 0, -1, 0, H};   // mirrored top to bottom
    case 5: return {0, 1, 1, 0, 0, 0};    // transposed
    case 6: return {0, -1, 1, 0, 0, H};   // a quarter turn clockwise shows it upright
    case 7: return {0, -1, -1, 0, W, H};  // transversed
    case 8: return {0, 1, -1, 0, W, 0};   // a quarter turn anticlockwise shows it upright
    default: return {};
  }
}

void MirrorRows(TPixelBuffer& Pixels) {
  const size_t Channels = Pixels.Channels();
  for (uint32_t Y = 0; Y < Pixels.Height; ++Y) {
    uint8_t* Left = Pixels.Row(Y);
    uint8_t* Right = Left + (size_t(Pixels.Width) - 1) * Channels;
    for (; Left < Right; Left += Channels, Right -= Channels) std::swap_ranges(Left, Left + Channels, Right);
  }
}

void MirrorColumns(TPixelBuffer& Pixels) {
  for (uint32_t Top = 0, Bottom = Pixels.Height - 1; Top < Bottom; ++Top, --Bottom)
    std::swap_ranges(Pixels.Row(Top), Pixels.Row(Top) + Pixels.Stride, Pixels.Row(Bottom));
}

}  // namespace

TAffine UprightToStored(uint16_t Orientation, uint32_t StoredWidth, uint32_t StoredHeight) {
  const TWholeMap Map = OrientationMap(Orientation, StoredWidth, StoredHeight);
  return {float(Map.M11), float(Map.M12), float(Map.M21), float(Map.M22), float(Map.Dx), float(Map.Dy)};
}

TPixelRect MapRect(uint16_t Orientation, uint32_t StoredWidth, uint32_t StoredHeight, uint32_t X, uint32_t Y,
                   uint32_t Width, uint32_t Height) {
  const TWholeMap Map = OrientationMap(Orientation, StoredWidth, StoredHeight);
  // Opposite corners go to opposite corners: an axis-aligned map.
  const int64_t Xs[2] = {X, int64_t(X) + Width}, Ys[2] = {Y, int64_t(Y) + Height};
  int64_t Mx[2], My[2];
  for (int Corner = 0; Corner < 2; ++Corner) {
    Mx[Corner] = Map.M11 * Xs[Corner] + Map.M21 * Ys[Corner] + Map.Dx;
    My[Corner] = Map.M12 * Xs[Corner] + Map.M22 * Ys[Corner] + Map.Dy;
  }
  const int64_t Left = std::min(Mx[0], Mx[1]), Top = std::min(My[0], My[1]);
  return {uint32_t(Left), uint32_t(Top), uint32_t(std::max(Mx[0], Mx[1]) - Left),
          uint32_t(std::max(My[0], My[1]) - Top)};
}

void TurnUpright(TPixelBuffer& Pixels, uint16_t Orientation, TPixelBuffer& Spare) {
  if (!Pixels.Width || !Pixels.Height) return;
  switch (Orientation) {
    case 2: MirrorRows(Pixels); return;
    case 3: MirrorRows(Pixels); MirrorColumns(Pixels); return;
    case 4: MirrorColumns(Pixels); return;
    case 5: case 6: case 7: case 8: break;
    default: return;
  }
  // Each upright pixel fetched from its stored place; the map's integer coefficients walk the
  // stored image by whole pixels.
  const TWholeMap Map = OrientationMap(Orientation, int64_t(Pixels.Width) - 1, int64_t(Pixels.Height) - 1);
  Spare.Reset(Pixels.Height, Pixels.Width, Pixels.Layout);
  const size_t Channels = Pixels.Channels();
  const ptrdiff_t StepX = ptrdiff_t(Map.M11) * ptrdiff_t(Channels) + ptrdiff_t(Map.M12) * ptrdiff_t(Pixels.Stride);
  const ptrdiff_t StepY = ptrdiff_t(Map.M21) * ptrdiff_t(Channels) + ptrdiff_t(Map.M22) * ptrdiff_t(Pixels.Stride);
  const uint8_t* Origin = Pixels.Bytes.data() + size_t(Map.Dx) * Channels + size_t(Map.Dy) * Pixels.Stride;
  for (uint32_t V = 0; V < Spare.Height; ++V) {
    const uint8_t* From = Origin + ptrdiff_t(V) * StepY;
    uint8_t* To = Spare.Row(V);
    for (uint32_t U = 0; U < Spare.Width; ++U, From += StepX, To += Channels) std::memcpy(To, From, Channels);
  }
  ZeroRowPadding(Spare);
  std::swap(Pixels, Spare);
}

}  // namespace imagefile
