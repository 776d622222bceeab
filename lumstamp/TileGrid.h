// The grid of marks that --tile draws: which copies of the mark, a pitch apart in the mark's own
// frame, can touch a rectangle of the image, whatever the mark's turn.
#pragma once

#include <cstddef>
#include <vector>

#include "watermark/WatermarkCore.h"

namespace lumstamp {

// An axis-aligned rectangle, in the image's pixels or in the mark's frame.
struct TBox {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Empty() const { return !(Right > Left && Bottom > Top); }
};

struct TTileGrid {
  // The one mark: its path's bounds in its own frame and the map from that frame to the image.
  watermark::TMarkFrame Frame;
  // From one copy to the next, in the mark's own frame (its bounds' size and the gap).
  double PitchX = 0, PitchY = 0;
  // How far, in the image's pixels, a copy's pixels reach beyond its path's bounds (outline, anti-aliasing).
  double Reach = 0;
};

// The most copies a grid draws on one image: more is the sign of a mark or gap too small for it.
inline constexpr size_t MaxTiles = 20'000;

// The offsets (in the mark's frame, rows from top to bottom) of every copy whose pixels can touch
// Target, the copy at 0,0 being the mark itself; empty when the mark has no extent. Stops after
// Limit copies (the caller sees it reached Limit).
std::vector<watermark::TMarkOffset> TileOffsets(const TTileGrid& Grid, const TBox& Target, size_t Limit = MaxTiles);

// The bounds in the image of the pixels the copy at Offset can change.
TBox TileBounds(const TTileGrid& Grid, const watermark::TMarkOffset& Offset);

}  // namespace lumstamp
