// The watermark's colour composition: a colour (red in the low byte) and an alpha to GDI+'s ARGB.
#pragma once

#include <cstdint>

// (alpha AND 255) << 24 | red << 16 | green << 8 | blue, red being the colour's low byte; the
// colour's fourth byte is ignored.
inline uint32_t ColorToARGB(uint32_t Color, int32_t Alpha) {
  const uint32_t Red = Color & 0xFF;
  const uint32_t Green = (Color >> 8) & 0xFF;
  const uint32_t Blue = (Color >> 16) & 0xFF;
  return ((static_cast<uint32_t>(Alpha) & 0xFF) << 24) | (Red << 16) | (Green << 8) | Blue;
}
