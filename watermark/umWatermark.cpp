// The watermark element: its setters and resize request, its drawing on a bitmap or a
// window through the drawing layer, and the GDI+ session that lives as long as the unit.
#include "watermark/umWatermark.h"

#include "classlib/Bitmap.h"
#include "watermark/DrawApi.h"
#include "watermark/WatermarkCore.h"

using watermark::GpGraphics;
using watermark::REAL;

namespace {

// Started as the unit is initialised, before the program's start-up routine, and shut
// down as it is finalised, after the container and its elements are gone.
class TGdiplusSession {
 public:
  TGdiplusSession() {
    Gdiplus::GdiplusStartupInput Input;
    Input.GdiplusVersion = 1;
    Input.DebugEventCallback = nullptr;
    Input.SuppressBackgroundThread = FALSE;
    Input.SuppressExternalCodecs = FALSE;
    Gdiplus::GdiplusStartup(&Token_, &Input, nullptr);
  }
  ~TGdiplusSession() {
    if (Token_) Gdiplus::GdiplusShutdown(Token_);
  }
  TGdiplusSession(const TGdiplusSession&) = delete;
  TGdiplusSession& operator=(const TGdiplusSession&) = delete;

 private:
  ULONG_PTR Token_ = 0;
};

TGdiplusSession GdiplusSession;

std::wstring ToWide(const std::string& Text, UINT CodePage, DWORD Flags) {
  std::wstring Result;
  if (Text.empty()) return Result;
  const int Length = MultiByteToWideChar(CodePage, Flags, Text.c_str(), -1, nullptr, 0);
  if (Length <= 1) return Result;
  Result.resize(static_cast<size_t>(Length) - 1);
  // Length characters: the converted terminator lands on the string's own terminator.
  if (MultiByteToWideChar(CodePage, Flags, Text.c_str(), -1, Result.data(), Length) == 0)
    Result.clear();
  return Result;
}

}  // namespace

std::wstring AnsiToWide(const std::string& Text) {
  return ToWide(Text, CP_THREAD_ACP, MB_PRECOMPOSED);
}

TUMWatermark::TUMWatermark() {
  elements::RegisterStartupMember<&TUMWatermark::UpdatePathStyle>(this);
}

// An element destroyed before the start-up list ran must not be called by it.
TUMWatermark::~TUMWatermark() { elements::UnregisterStartup(this); }

void TUMWatermark::UpdatePathStyle() {
  // The style bits of the font record have the values of the GDI+ font style flags.
  PathStyle = Font.Style & (fsBold | fsItalic | fsUnderline | fsStrikeOut);
}

void TUMWatermark::RequestResize() {
  if (!Handle.Linked()) return;
  TData Value;
  elements::Read(Handle, Value, dkInteger);
  const HWND Window = static_cast<HWND>(Value.ToHandle());
  if (Window) SendMessageA(Window, WM_SIZE, SIZE_RESTORED, 0);
}

void TUMWatermark::doFontSize(TData& Data, uint16_t) {
  FontSize = Data.ToInteger();
  RequestResize();
}

void TUMWatermark::doAngle(TData& Data, uint16_t) {
  Angle = Data.ToReal();
  RequestResize();
}

void TUMWatermark::doPointX(TData& Data, uint16_t) {
  PointX = Data.ToInteger();
  RequestResize();
}

void TUMWatermark::doPointY(TData& Data, uint16_t) {
  PointY = Data.ToInteger();
  RequestResize();
}

void TUMWatermark::doEdgingSize(TData& Data, uint16_t) {
  EdgingSize = Data.ToInteger();
  RequestResize();
}

void TUMWatermark::doFontColor(TData& Data, uint16_t) {
  FontColor = static_cast<uint32_t>(Data.ToInteger());
  RequestResize();
}

void TUMWatermark::doEdgingColor(TData& Data, uint16_t) {
  EdgingColor = static_cast<uint32_t>(Data.ToInteger());
  RequestResize();
}

void TUMWatermark::doAlphaFont(TData& Data, uint16_t) {
  AlphaFont = Data.ToInteger();
  RequestResize();
}

void TUMWatermark::doAlphaEdging(TData& Data, uint16_t) {
  AlphaEdging = Data.ToInteger();
  RequestResize();
}

void TUMWatermark::doTextAlign(TData& Data, uint16_t) {
  const int32_t Value = Data.ToInteger();
  if (Value < taLeft || Value > taCenter) return;
  TextAlign = static_cast<uint8_t>(Value);
  RequestResize();
}

void TUMWatermark::doVAlign(TData& Data, uint16_t) {
  const int32_t Value = Data.ToInteger();
  if (Value < vaCenter || Value > vaBottom) return;
  VAlign = static_cast<uint8_t>(Value);
  RequestResize();
}

void TUMWatermark::doScale(TData& Data, uint16_t) {
  Scale = Data.ToReal();
  RequestResize();
}

void TUMWatermark::FireOnDraw(void* Element) {
  elements::FireEmpty(static_cast<TUMWatermark*>(Element)->onDraw);
}

void TUMWatermark::doDraw(TData&, uint16_t) {
  const watermark::TDrawApi& Api = watermark::DrawApi();
  const std::wstring WideText = AnsiToWide(Text);

  bool HaveTarget = false;
  HWND Window = nullptr;  // set for a window target, whose DC goes back at the end
  HDC WindowDC = nullptr;
  GpGraphics* Graphics = nullptr;
  gdip::GpRect Layout(0, 0, 0, 0);

  if (Bitmap.Linked()) {
    TData Value;
    elements::Read(Bitmap, Value, dkObject);
    TBitmap* Target = static_cast<TBitmap*>(Value.ToObject());
    const HDC Canvas = Target ? Target->CanvasDC() : nullptr;
    if (Canvas) {
      HaveTarget = true;
      Api.CreateFromHDC(Canvas, &Graphics);
      Layout = gdip::GpRect(0, 0, Target->Width(), Target->Height());
    }
  }

  if (Handle.Linked()) {
    TData Value;
    elements::Read(Handle, Value, dkInteger);
    const HWND Candidate = static_cast<HWND>(Value.ToHandle());
    // Never GetWindowDC(0): that would be the whole screen.
    if (Candidate && IsWindow(Candidate)) {
      // The window replaces the bitmap: its graphics goes unused.
      if (Graphics) Api.DeleteGraphics(Graphics);
      Graphics = nullptr;
      HaveTarget = true;
      Window = Candidate;
      WindowDC = Api.GetWindowDC(Window);
      Api.CreateFromHDC(WindowDC, &Graphics);
      RECT Outer = {};
      Api.GetWindowRect(Window, &Outer);
      Layout = gdip::GpRect(0, 0, Outer.right - Outer.left, Outer.bottom - Outer.top);
    }
  }

  if (!HaveTarget) return;

  const std::wstring FamilyName = ToWide(Font.Name, CP_ACP, 0);
  watermark::TWatermarkLook Look;
  Look.FontFamily = FamilyName.c_str();
  Look.Style = PathStyle;
  Look.TextAlign = TextAlign;
  Look.VAlign = VAlign;
  Look.EmSize = static_cast<REAL>(FontSize);
  Look.Angle = static_cast<REAL>(Angle);
  Look.PointX = static_cast<REAL>(PointX);
  Look.PointY = static_cast<REAL>(PointY);
  Look.Scale = static_cast<REAL>(Scale);
  Look.FillArgb = ColorToARGB(FontColor, AlphaFont);
  Look.OutlineArgb = ColorToARGB(EdgingColor, AlphaEdging);
  Look.OutlineWidth = static_cast<REAL>(EdgingSize);
  Look.Pivot = watermark::TPivot::Origin;
  // The element never looks at GDI+'s statuses: whatever failed shows as a partial drawing.
  watermark::DrawWatermarkPath(Graphics, Layout, Look, WideText.c_str(), &FireOnDraw, this);

  if (Graphics) Api.DeleteGraphics(Graphics);
  if (WindowDC) Api.ReleaseDC(Window, WindowDC);
}
