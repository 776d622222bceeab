// Test helper: two JPEGs compared by their DCT coefficients, block by block, as libjpeg reads them.
#pragma once

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include <cstdio>  // jpeglib.h wants FILE

#include <jpeglib.h>

#include "imagefile/codec/Codec.h"

namespace jpeg_coefficients {

using TBytes = std::vector<uint8_t>;

// A file's coding and every block's coefficients.
struct TCoefficients {
  bool Ok = false;
  uint32_t Width = 0, Height = 0;
  int Components = 0;
  bool Progressive = false;
  unsigned RestartInterval = 0;
  int MaxH = 1, MaxV = 1;
  struct TComponent {
    int H = 1, V = 1;
    uint32_t Columns = 0, Rows = 0;  // blocks, the padding to whole MCUs included
    uint32_t ImageColumns = 0, ImageRows = 0;  // blocks that hold the picture: the padding left out
    std::vector<uint16_t> Quant;     // the component's quantisation table
    std::vector<JCOEF> Blocks;       // 64 a block, row by row
  };
  std::vector<TComponent> Comps;
  std::vector<std::pair<int, TBytes>> Markers;  // APPn and COM, in order
};

TCoefficients ReadCoefficients(const TBytes& Data);

// An MCU of the image (a block of a grey one): column and row.
using TUnit = std::pair<uint32_t, uint32_t>;

uint32_t UnitWidth(const TCoefficients& F);
uint32_t UnitHeight(const TCoefficients& F);

// The MCUs holding a block (of any component) whose coefficients differ between A and B; without
// Padding, only blocks that hold the picture count (a decoder never shows the padding's).
std::set<TUnit> DifferingUnits(const TCoefficients& A, const TCoefficients& B, bool Padding = true);

// The MCUs a rectangle (clipped to the image) overlaps; Whole: only those it covers entirely.
std::set<TUnit> UnitsUnder(const TCoefficients& F, const imagefile::TPixelRect& R, bool Whole);

}  // namespace jpeg_coefficients
