// The font record every window element and the watermark carry.
#pragma once

#include <cstdint>
#include <string>

enum TFontStyleBits : uint8_t {
  fsBold = 1,
  fsItalic = 2,
  fsUnderline = 4,
  fsStrikeOut = 8,
};

struct TFontRec {
  std::string Name;     // family name, 8-bit
  uint8_t Size = 0;     // points
  uint8_t Style = 0;    // TFontStyleBits combined
  uint32_t Color = 0;   // colour value (see Colors.h)
  uint8_t Charset = 0;  // Windows character set
};

// The font every window element starts with and both programs give their windows:
// "MS Sans Serif", 8 points, regular, black, the default character set.
inline const TFontRec ControlFont{"MS Sans Serif", 8, 0, 0, 1 /* DEFAULT_CHARSET */};
