// The watermark element: draws a text as a GDI+ vector path, laid out in the target's
// rectangle, aligned, rotated, moved and scaled, then stroked and filled translucently.
#pragma once

#include <cstdint>
#include <string>

#include "elements/Data.h"
#include "elements/FontRec.h"
#include "watermark/ColorArgb.h"
#include "watermark/TextAlign.h"

class TUMWatermark {
 public:
  // Registers UpdatePathStyle with the start-up list; every property starts zero or empty.
  TUMWatermark();
  ~TUMWatermark();
  TUMWatermark(const TUMWatermark&) = delete;
  TUMWatermark& operator=(const TUMWatermark&) = delete;

  int32_t PathStyle = 0;      // GDI+ font style flags, derived from Font by UpdatePathStyle
  TDataLink Bitmap;           // supplies the bitmap to draw into (object value: TBitmap*)
  TDataLink Handle;           // supplies the window to draw on (integer value: HWND)
  TFontRec Font;              // only Name and Style are used
  std::string Text;           // CR LF starts a new line
  uint8_t TextAlign = taLeft;
  uint8_t VAlign = vaCenter;
  int32_t FontSize = 0;
  double Angle = 0.0;
  int32_t PointX = 0;
  int32_t PointY = 0;
  int32_t AlphaFont = 0;
  int32_t AlphaEdging = 0;
  double Scale = 0.0;
  uint32_t FontColor = 0;
  uint32_t EdgingColor = 0;
  double EdgingSize = 0.0;
  TEventLink onDraw;  // fired after each drawing that found a target

  // Method points; the point index is ignored.
  void doDraw(TData& Data, uint16_t Index);
  void doFontSize(TData& Data, uint16_t Index);
  void doAngle(TData& Data, uint16_t Index);
  void doPointX(TData& Data, uint16_t Index);
  void doPointY(TData& Data, uint16_t Index);
  void doEdgingSize(TData& Data, uint16_t Index);
  void doFontColor(TData& Data, uint16_t Index);
  void doEdgingColor(TData& Data, uint16_t Index);
  void doAlphaFont(TData& Data, uint16_t Index);
  void doAlphaEdging(TData& Data, uint16_t Index);
  void doTextAlign(TData& Data, uint16_t Index);
  void doVAlign(TData& Data, uint16_t Index);
  void doScale(TData& Data, uint16_t Index);

  // Start-up callback: PathStyle from the style bits of Font.
  void UpdatePathStyle();

 private:
  // After a setter: with Handle linked, sends that window WM_SIZE(SIZE_RESTORED, 0).
  void RequestResize();
  // Fires onDraw once the path is stroked and filled.
  static void FireOnDraw(void* Element);
};

// Converts an 8-bit text to UTF-16 with the calling thread's ANSI code page.
std::wstring AnsiToWide(const std::string& Text);
