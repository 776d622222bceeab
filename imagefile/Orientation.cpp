// Orientation arithmetic, and turning a buffer upright.
#include "imagefile/Orientation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "imagefile/codec/CodecSupport.h"

namespace imagefile {

namespace {

// The map of an orientation with the stored image's far edges at W and H: the pixel edges for
// points (W, H = the sides), the last pixel's index for pixel positions (W - 1, H - 1).
TAffine OrientationMap(uint16_t Orientation, float W, float H) {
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
  return OrientationMap(Orientation, static_cast<float>(StoredWidth), static_cast<float>(StoredHeight));
}

TPixelRect MapRect(const TAffine& Map, uint32_t X, uint32_t Y, uint32_t Width, uint32_t Height) {
  float Left = 1e30f, Top = 1e30f, Right = -1e30f, Bottom = -1e30f;
  for (const float Cx : {float(X), float(X + Width)})
    for (const float Cy : {float(Y), float(Y + Height)}) {
      const float Mx = Map.M11 * Cx + Map.M21 * Cy + Map.Dx, My = Map.M12 * Cx + Map.M22 * Cy + Map.Dy;
      Left = std::min(Left, Mx), Right = std::max(Right, Mx), Top = std::min(Top, My), Bottom = std::max(Bottom, My);
    }
  TPixelRect Mapped;
  Mapped.X = uint32_t(std::lround(Left));
  Mapped.Y = uint32_t(std::lround(Top));
  Mapped.Width = uint32_t(std::lround(Right - Left));
  Mapped.Height = uint32_t(std::lround(Bottom - Top));
  return Mapped;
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
  const TAffine Map = OrientationMap(Orientation, float(Pixels.Width - 1), float(Pixels.Height - 1));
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
