// The watermark's properties with their start values, written once: lumtune's container assigns
// them to its element and its controls, lumstamp starts its options from them, and the tests read
// them from here.
#pragma once

#include <cstdint>

#include "watermark/TextAlign.h"

namespace watermark {

// The properties, with the text and the font name as TString: const char* for the start values
// written here, an owning string where a program keeps a snapshot of its element.
template <class TString>
struct TWatermarkValues {
  TString Text{};         // CR LF starts a new line
  TString FontName{};     // a family name
  uint8_t FontStyle = 0;  // the font style bits: 1 bold, 2 italic, 4 underline, 8 strikeout
  int32_t FontSize = 0;   // pixels
  double Angle = 0;       // degrees, clockwise
  int32_t PointX = 0;     // pixels
  int32_t PointY = 0;
  double Scale = 0;
  double EdgingSize = 0;  // the outline's width in pixels
  uint32_t FontColor = 0; // red in the low byte
  uint32_t EdgingColor = 0;
  int32_t AlphaFont = 0;  // 0 (clear) to 255 (opaque)
  int32_t AlphaEdging = 0;
  uint8_t TextAlign = 0;  // TTextAlign
  uint8_t VAlign = 0;     // TVerticalAlign

  // The same values with the strings converted by Convert.
  template <class TOther, class TConvert>
  TWatermarkValues<TOther> WithStrings(TConvert Convert) const {
    return {Convert(Text), Convert(FontName), FontStyle, FontSize, Angle, PointX, PointY, Scale, EdgingSize,
            FontColor, EdgingColor, AlphaFont, AlphaEdging, TextAlign, VAlign};
  }
};

using TWatermarkSettings = TWatermarkValues<const char*>;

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
