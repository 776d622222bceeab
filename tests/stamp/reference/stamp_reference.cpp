// Reference renderer for lumstamp's end-to-end tests: draws the watermark on an image with the GDI+
// calls issued directly, written from the drawing's description rather than from the program, and
// saves a PNG. Arguments (all required, in order):
//   IN OUT TEXT FAMILY STYLE EMSIZE ANGLE X Y SCALE FILL_ARGB OUTLINE_ARGB OUTLINE_WIDTH
//   ALIGN(near|center|far) LINE_ALIGN(near|center|far) PIVOT(origin|center) ROTATE_FLIP(0..7)
// TEXT uses \n for a line break. Exit status 0 when every call succeeded.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "watermark/GdiPlusFlat.h"

using namespace gdip;

namespace {

std::u16string Utf16(const char* Text) {
  // The tests pass ASCII and a few BMP characters in UTF-8.
  std::u16string Out;
  for (const unsigned char* P = reinterpret_cast<const unsigned char*>(Text); *P;) {
    char32_t C = *P++;
    if (C >= 0xE0) {
      C = ((C & 0x0F) << 12) | ((P[0] & 0x3F) << 6) | (P[1] & 0x3F);
      P += 2;
    } else if (C >= 0xC0) {
      C = ((C & 0x1F) << 6) | (P[0] & 0x3F);
      P += 1;
    }
    if (C == '\\' && *P == 'n') {
      Out += u"\r\n";
      ++P;
    } else {
      Out += static_cast<char16_t>(C);
    }
  }
  return Out;
}

StringAlignment Alignment(const char* Name) {
  if (!std::strcmp(Name, "center")) return StringAlignmentCenter;
  if (!std::strcmp(Name, "far")) return StringAlignmentFar;
  return StringAlignmentNear;
}

int Failed = 0;
void Check(GpStatus Status, const char* Call) {
  if (Status != Ok) {
    std::fprintf(stderr, "stamp_reference: %s: status %d\n", Call, static_cast<int>(Status));
    Failed = 1;
  }
}

}  // namespace

int main(int Count, char** Args) {
  if (Count != 18) {
    std::fprintf(stderr, "stamp_reference: 17 arguments expected, see the source\n");
    return 2;
  }
  GpStartupToken Token = 0;
  GdiplusStartupInput Input;
  Check(GdiplusStartup(&Token, &Input, nullptr), "GdiplusStartup");

  GpImage* Image = nullptr;
  Check(GdipLoadImageFromFile(Utf16(Args[1]).c_str(), &Image), "GdipLoadImageFromFile");
  Check(GdipImageRotateFlip(Image, static_cast<RotateFlipType>(std::atoi(Args[17]))), "GdipImageRotateFlip");
  UINT Width = 0, Height = 0;
  GdipGetImageWidth(Image, &Width);
  GdipGetImageHeight(Image, &Height);

  GpGraphics* Graphics = nullptr;
  Check(GdipGetImageGraphicsContext(Image, &Graphics), "GdipGetImageGraphicsContext");
  Check(GdipSetSmoothingMode(Graphics, SmoothingModeAntiAlias), "GdipSetSmoothingMode");
  GpFontFamily* Family = nullptr;
  Check(GdipCreateFontFamilyFromName(Utf16(Args[4]).c_str(), nullptr, &Family), "GdipCreateFontFamilyFromName");
  GpPen* Pen = nullptr;
  Check(GdipCreatePen1(static_cast<ARGB>(std::strtoul(Args[12], nullptr, 16)), std::strtof(Args[13], nullptr),
                       UnitWorld, &Pen),
        "GdipCreatePen1");
  GpSolidFill* Brush = nullptr;
  Check(GdipCreateSolidFill(static_cast<ARGB>(std::strtoul(Args[11], nullptr, 16)), &Brush), "GdipCreateSolidFill");
  GpStringFormat* Format = nullptr;
  Check(GdipCreateStringFormat(0, 0, &Format), "GdipCreateStringFormat");
  Check(GdipSetStringFormatAlign(Format, Alignment(Args[14])), "GdipSetStringFormatAlign");
  Check(GdipSetStringFormatLineAlign(Format, Alignment(Args[15])), "GdipSetStringFormatLineAlign");

  // A text point is turned first (about the rectangle's corner, or its centre), then moved, then
  // scaled: in prepend order the scale comes first.
  const float Scale = std::strtof(Args[10], nullptr);
  const float Angle = std::strtof(Args[7], nullptr);
  Check(GdipScaleWorldTransform(Graphics, Scale, Scale, MatrixOrderPrepend), "GdipScaleWorldTransform");
  Check(GdipTranslateWorldTransform(Graphics, std::strtof(Args[8], nullptr), std::strtof(Args[9], nullptr),
                                    MatrixOrderPrepend),
        "GdipTranslateWorldTransform");
  if (!std::strcmp(Args[16], "center")) {
    Check(GdipTranslateWorldTransform(Graphics, Width / 2.0f, Height / 2.0f, MatrixOrderPrepend), "centre");
    Check(GdipRotateWorldTransform(Graphics, Angle, MatrixOrderPrepend), "GdipRotateWorldTransform");
    Check(GdipTranslateWorldTransform(Graphics, -(Width / 2.0f), -(Height / 2.0f), MatrixOrderPrepend), "back");
  } else {
    Check(GdipRotateWorldTransform(Graphics, Angle, MatrixOrderPrepend), "GdipRotateWorldTransform");
  }

  GpPath* Path = nullptr;
  Check(GdipCreatePath(FillModeWinding, &Path), "GdipCreatePath");
  const Rect Layout(0, 0, static_cast<INT>(Width), static_cast<INT>(Height));
  Check(GdipStartPathFigure(Path), "GdipStartPathFigure");
  Check(GdipAddPathStringI(Path, Utf16(Args[3]).c_str(), -1, Family, std::atoi(Args[5]), std::strtof(Args[6], nullptr),
                           &Layout, Format),
        "GdipAddPathStringI");
  Check(GdipClosePathFigure(Path), "GdipClosePathFigure");
  Check(GdipDrawPath(Graphics, Pen, Path), "GdipDrawPath");
  Check(GdipFillPath(Graphics, Brush, Path), "GdipFillPath");
  GdipDeleteStringFormat(Format);
  GdipDeletePen(Pen);
  GdipDeletePath(Path);
  GdipDeleteBrush(Brush);
  GdipDeleteFontFamily(Family);
  GdipDeleteGraphics(Graphics);

  const CLSID Png = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
  Check(GdipSaveImageToFile(Image, Utf16(Args[2]).c_str(), &Png, nullptr), "GdipSaveImageToFile");
  GdipDisposeImage(Image);
  GdiplusShutdown(Token);
  return Failed;
}
