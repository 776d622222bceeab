// The watermark's GDI+ call sequence, once for every program: the text laid out in a rectangle,
// turned, moved and scaled by the world transform, its outline stroked and filled.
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
  // The copies of the mark drawn; empty draws none.
  std::span<const TMarkOffset> Offsets = OneMark;
};

// Called after the stroke and the fill, before the drawing's objects are released.
using TAfterFill = void (*)(void* Context);

// Draws Text (zero-terminated UTF-16; CR LF starts a line) on Graphics through the current
// drawing layer, once at each of Look's offsets, prepending to Graphics' transform, and releases
// every object it made (not Graphics). Every step runs whatever the earlier ones returned; the
// result is the first status that was not Ok. Several copies: the mark is drawn once on a surface
// of its own and laid at each copy's place, rounded to whole device pixels (those steps through
// GDI+ itself, not the drawing layer).
gdip::GpStatus DrawWatermarkPath(gdip::GpGraphics* Graphics, const gdip::GpRect& Layout,
                                 const TWatermarkLook& Look, const gdip::GpChar* Text,
                                 TAfterFill AfterFill = nullptr, void* Context = nullptr);

// The bounds, in Graphics' device coordinates, of the one mark's path that DrawWatermarkPath fills
// (Look's offsets aside), the outline's stroke not included (see OutlineReach). Prepends to
// Graphics' transform as drawing does; Bounds is left empty when the path has no points.
gdip::GpStatus MeasureWatermarkPath(gdip::GpGraphics* Graphics, const gdip::GpRect& Layout,
                                    const TWatermarkLook& Look, const gdip::GpChar* Text, gdip::GpRectF& Bounds);

// How far, in device pixels, the mark's pixels reach beyond its path's bounds when the world
// transform stretches lengths at most Stretch times: the outline's stroke half its width, its mitred
// corners up to GDI+'s miter limit (10) times that, and the anti-aliasing one pixel more.
inline double OutlineReach(float OutlineWidth, double Stretch) { return 5 * OutlineWidth * Stretch + 2; }

// The one mark in its own frame: the bounds of its path before the look's transform (the outline's
// stroke not included), and the map from that frame to Graphics' device coordinates (the look's
// transform prepended to Graphics'), as GDI+ keeps a matrix:
// x' = M11 x + M21 y + Dx, y' = M12 x + M22 y + Dy.
struct TMarkFrame {
  gdip::GpRectF Bounds;
  float M11 = 1.0f, M12 = 0.0f, M21 = 0.0f, M22 = 1.0f, Dx = 0.0f, Dy = 0.0f;
};
gdip::GpStatus MeasureMarkFrame(gdip::GpGraphics* Graphics, const gdip::GpRect& Layout, const TWatermarkLook& Look,
                                const gdip::GpChar* Text, TMarkFrame& Frame);

}  // namespace watermark
