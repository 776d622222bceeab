// The watermark's GDI+ call sequence, once for every program: the text laid out in a rectangle,
// turned, moved and scaled by the world transform, its outline stroked and filled; optionally a
// logo above the text, the two laid out and transformed as one block.
#pragma once

#include <cstdint>
#include <span>

#include "watermark/GdiPlusFlat.h"
#include "watermark/TextAlign.h"

namespace watermark {

// Where the rotation turns the text: the layout rectangle's top-left corner (the element's
// own transform) or its centre.
enum class TPivot : uint8_t { Origin, Center };

// Where a copy of the mark goes, in the mark's own frame (the layout rectangle's units, before the
// look's turn, move and scale): a grid of them turns with the mark.
struct TMarkOffset {
  float X = 0.0f;
  float Y = 0.0f;
};
// The one mark, where the look puts it.
inline constexpr TMarkOffset OneMark[1] = {};

// A picture drawn above the text (or alone), in world units. Without a size there is none.
struct TWatermarkLogo {
  gdip::GpImage* Image = nullptr;  // needed for drawing, not for measuring
  float Width = 0;                 // as drawn
  float Height = 0;
  float Gap = 0;       // between the logo's bottom and the top of the text's glyphs
  uint8_t Alpha = 255;  // multiplied with the picture's own
  bool Present() const { return Width > 0 && Height > 0; }
};

// What one drawing looks like, in world units.
struct TWatermarkLook {
  const gdip::GpChar* FontFamily = nullptr;  // zero-terminated UTF-16
  int32_t Style = 0;                         // GDI+ font style flags
  uint8_t TextAlign = taLeft;                // other values keep the string format's default
  uint8_t VAlign = vaCenter;
  float EmSize = 0.0f;
  float Angle = 0.0f;  // degrees, clockwise
  float PointX = 0.0f;
  float PointY = 0.0f;
  float Scale = 1.0f;
  uint32_t FillArgb = 0;
  uint32_t OutlineArgb = 0;
  float OutlineWidth = 0.0f;
  TPivot Pivot = TPivot::Origin;
  // The copies of the mark (text and logo) drawn; empty draws none.
  std::span<const TMarkOffset> Offsets = OneMark;
  TWatermarkLogo Logo;  // none by default
};

// Where a logo and a text go as one block: the logo above the text, Gap between the logo's bottom
// and the top of the text's glyphs, the logo aligned over the text by TextAlign (left edges,
// centres or right edges; any other value: left). The block is aligned as the text alone was:
// the text keeps its place across, and its glyphs' top, centre or bottom (by VAlign; any other
// value: top) is where the block's is. Without a text (Text of zero width and height) the logo is
// aligned in Layout by TextAlign and VAlign. Text is the text's bounds as laid out alone in
// Layout; the result is the logo's rectangle, on whole units, and how far the text moves down.
struct TBlockPlacement {
  gdip::GpRectF Logo;
  float TextDy = 0;  // the text moves down by it (across it stays)
};
TBlockPlacement PlaceBlock(const gdip::GpRect& Layout, const gdip::GpRectF& Text, const TWatermarkLook& Look);

// Called after the stroke and the fill, before the drawing's objects are released.
using TAfterFill = void (*)(void* Context);

// Draws the mark: Text (zero-terminated UTF-16; CR LF starts a line; null or empty: the logo
// alone) and the look's logo, if any (high-quality bicubic, its alpha through a colour matrix), on
// Graphics through the current drawing layer, once at each of Look's offsets, prepending to
// Graphics' transform, and releases every object it made (not Graphics). Every step runs whatever
// the earlier ones returned; the result is the first status that was not Ok. Several copies: the
// mark, text and logo, is drawn once on a surface of its own and laid at each copy's place,
// rounded to whole device pixels (those steps through GDI+ itself, not the drawing layer).
gdip::GpStatus DrawWatermarkPath(gdip::GpGraphics* Graphics, const gdip::GpRect& Layout,
                                 const TWatermarkLook& Look, const gdip::GpChar* Text,
                                 TAfterFill AfterFill = nullptr, void* Context = nullptr);

// The bounds, in Graphics' device coordinates, of the one mark (Look's offsets aside): the path
// DrawWatermarkPath fills and its logo, the outline's stroke not included (see OutlineReach).
// Prepends to Graphics' transform as drawing does; Bounds is left empty when there is neither.
gdip::GpStatus MeasureWatermarkPath(gdip::GpGraphics* Graphics, const gdip::GpRect& Layout,
                                    const TWatermarkLook& Look, const gdip::GpChar* Text, gdip::GpRectF& Bounds);

// How far, in device pixels, the mark's pixels reach beyond its path's bounds when the world
// transform stretches lengths at most Stretch times: the outline's stroke half its width, its mitred
// corners up to GDI+'s miter limit (10) times that, and the anti-aliasing one pixel more.
inline double OutlineReach(float OutlineWidth, double Stretch) { return 5 * OutlineWidth * Stretch + 2; }

// The one mark in its own frame: the bounds of its path and logo before the look's transform (the
// outline's stroke not included), and the map from that frame to Graphics' device coordinates (the look's
// transform prepended to Graphics'), as GDI+ keeps a matrix:
// x' = M11 x + M21 y + Dx, y' = M12 x + M22 y + Dy.
struct TMarkFrame {
  gdip::GpRectF Bounds;
  float M11 = 1.0f, M12 = 0.0f, M21 = 0.0f, M22 = 1.0f, Dx = 0.0f, Dy = 0.0f;
};
gdip::GpStatus MeasureMarkFrame(gdip::GpGraphics* Graphics, const gdip::GpRect& Layout, const TWatermarkLook& Look,
                                const gdip::GpChar* Text, TMarkFrame& Frame);

}  // namespace watermark
