// The watermark's properties with their start values, written once: lumtune's container assigns
// them to its element and its controls, lumstamp starts its options from them, and the tests read
// them from here.
#pragma once

#include <cstdint>

#include "watermark/TextAlign.h"

namespace watermark {

struct TWatermarkSettings {
  const char* Text;       // CR LF starts a new line
  const char* FontName;   // a family name
  uint8_t FontStyle;      // the font style bits: 1 bold, 2 italic, 4 underline, 8 strikeout
  int32_t FontSize;       // pixels
  double Angle;           // degrees, clockwise
  int32_t PointX;         // pixels
  int32_t PointY;
  double Scale;
  double EdgingSize;      // the outline's width in pixels
  uint32_t FontColor;     // red in the low byte
  uint32_t EdgingColor;
  int32_t AlphaFont;      // 0 (clear) to 255 (opaque)
  int32_t AlphaEdging;
  uint8_t TextAlign;      // TTextAlign
  uint8_t VAlign;         // TVerticalAlign
};

// lumtune's start values: a white text with a grey outline, bold italic Arial Black at 90 pixels,
// centred, 30 and 70 of 255 opaque.
inline constexpr TWatermarkSettings StartSettings{
    .Text = "Watermark Text\r\nMultiline",
    .FontName = "Arial Black",
    .FontStyle = 1 | 2,
    .FontSize = 90,
    .Angle = 0,
    .PointX = 0,
    .PointY = 0,
    .Scale = 1,
    .EdgingSize = 6,
    .FontColor = 0xFFFFFF,
    .EdgingColor = 0x808080,
    .AlphaFont = 30,
    .AlphaEdging = 70,
    .TextAlign = taCenter,
    .VAlign = vaCenter,
};

}  // namespace watermark
