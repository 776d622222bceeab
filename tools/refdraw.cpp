// Test helper: an independent reference rendering of a watermark text into a raw RGB image.
// Usage: refdraw [options] --out FILE
//   --size WxH            canvas size (default 450x400)
//   --layout WxH          layout rectangle size, when it differs from the canvas
//   --background C        canvas colour, a COLORREF value in hex (low byte red; default C0DCC0)
//   --font NAME           font family (default "Arial Black")
//   --style N             GDI+ font style flags: 1 bold, 2 italic, 4 underline, 8 strikeout (default 1)
//   --text T              the text; \r, \n and \\ are escapes (default "Watermark Text\r\nMultiline")
//   --align A --valign A  string alignment and line alignment: near, center or far (default center, center)
//   --font-size S         em size in world units (default 50)
//   --angle D             rotation in degrees (default 45)
//   --point X,Y           offset in world units (default 200,-100)
//   --scale K             uniform scale (default 1)
//   --fill C,A            fill COLORREF and alpha (default FFFFFF,30)
//   --edge C,A            outline COLORREF and alpha (default 808080,50)
//   --edge-width W        outline width in world units (default 4)
//   --repeat N            draw N times over the same canvas (default 1)
// The output is Width * Height pixels, 3 bytes each (R, G, B), rows top to bottom.
// Exit code 0 on success, 1 when drawing or writing failed, 2 on bad usage.
#include "wintools.h"

#include <objidl.h>

#include <algorithm>
#include <cstdlib>

namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

namespace {

namespace gp = Gdiplus::DllExports;

struct Options {
  int width = 450, height = 400;
  int layoutWidth = -1, layoutHeight = -1;  // -1: the canvas size
  COLORREF background = 0xC0DCC0;
  std::wstring font = L"Arial Black";
  int style = 1;
  std::wstring text = L"Watermark Text\r\nMultiline";
  Gdiplus::StringAlignment align = Gdiplus::StringAlignmentCenter;
  Gdiplus::StringAlignment valign = Gdiplus::StringAlignmentCenter;
  float fontSize = 50, angle = 45, pointX = 200, pointY = -100, scale = 1, edgeWidth = 4;
  COLORREF fill = 0xFFFFFF, edge = 0x808080;
  unsigned fillAlpha = 30, edgeAlpha = 50;
  int repeat = 1;
  std::wstring out;
};

// alpha, then red, green and blue, where red is the colour value's low byte.
Gdiplus::ARGB Argb(COLORREF color, unsigned alpha) {
  return (static_cast<Gdiplus::ARGB>(alpha & 255) << 24) | (static_cast<Gdiplus::ARGB>(GetRValue(color)) << 16) |
         (static_cast<Gdiplus::ARGB>(GetGValue(color)) << 8) | GetBValue(color);
}

std::wstring Unescape(const std::wstring& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    wchar_t next = text[++i];
    out += next == L'r' ? L'\r' : next == L'n' ? L'\n' : next;
  }
  return out;
}

bool ParseSize(const std::wstring& text, int* w, int* h) {
  return swscanf(text.c_str(), L"%dx%d", w, h) == 2 && *w > 0 && *h > 0;
}

bool ParseColorAlpha(const std::wstring& text, COLORREF* color, unsigned* alpha) {
  unsigned long c = 0;
  return swscanf(text.c_str(), L"%lx,%u", &c, alpha) == 2 && (*color = static_cast<COLORREF>(c), true);
}

bool ParseAlignment(const std::wstring& text, Gdiplus::StringAlignment* value) {
  if (text == L"near") *value = Gdiplus::StringAlignmentNear;
  else if (text == L"center") *value = Gdiplus::StringAlignmentCenter;
  else if (text == L"far") *value = Gdiplus::StringAlignmentFar;
  else return false;
  return true;
}

bool Parse(const std::vector<std::wstring>& args, Options* o) {
  for (size_t i = 0; i + 1 < args.size(); i += 2) {
    const std::wstring& key = args[i];
    const std::wstring& v = args[i + 1];
    bool ok = true;
    if (key == L"--size") ok = ParseSize(v, &o->width, &o->height);
    else if (key == L"--layout") ok = ParseSize(v, &o->layoutWidth, &o->layoutHeight);
    else if (key == L"--background") o->background = static_cast<COLORREF>(wcstoul(v.c_str(), nullptr, 16));
    else if (key == L"--font") o->font = v;
    else if (key == L"--style") o->style = _wtoi(v.c_str());
    else if (key == L"--text") o->text = Unescape(v);
    else if (key == L"--align") ok = ParseAlignment(v, &o->align);
    else if (key == L"--valign") ok = ParseAlignment(v, &o->valign);
    else if (key == L"--font-size") o->fontSize = static_cast<float>(_wtof(v.c_str()));
    else if (key == L"--angle") o->angle = static_cast<float>(_wtof(v.c_str()));
    else if (key == L"--point") ok = swscanf(v.c_str(), L"%f,%f", &o->pointX, &o->pointY) == 2;
    else if (key == L"--scale") o->scale = static_cast<float>(_wtof(v.c_str()));
    else if (key == L"--fill") ok = ParseColorAlpha(v, &o->fill, &o->fillAlpha);
    else if (key == L"--edge") ok = ParseColorAlpha(v, &o->edge, &o->edgeAlpha);
    else if (key == L"--edge-width") o->edgeWidth = static_cast<float>(_wtof(v.c_str()));
    else if (key == L"--repeat") ok = (o->repeat = _wtoi(v.c_str())) >= 0;
    else if (key == L"--out") o->out = v;
    else ok = false;
    if (!ok) return false;
  }
  return args.size() % 2 == 0 && !o->out.empty();
}

// One drawing of the watermark over whatever the DC's bitmap already holds.
void DrawOnce(HDC dc, const Options& o) {
  Gdiplus::GpGraphics* graphics = nullptr;
  gp::GdipCreateFromHDC(dc, &graphics);
  gp::GdipSetSmoothingMode(graphics, Gdiplus::SmoothingModeAntiAlias);
  Gdiplus::GpFontFamily* family = nullptr;
  gp::GdipCreateFontFamilyFromName(o.font.c_str(), nullptr, &family);
  Gdiplus::GpPen* pen = nullptr;
  gp::GdipCreatePen1(Argb(o.edge, o.edgeAlpha), o.edgeWidth, Gdiplus::UnitWorld, &pen);
  Gdiplus::GpSolidFill* brush = nullptr;
  gp::GdipCreateSolidFill(Argb(o.fill, o.fillAlpha), &brush);
  Gdiplus::GpStringFormat* format = nullptr;
  gp::GdipCreateStringFormat(0, 0, &format);
  gp::GdipSetStringFormatAlign(format, o.align);
  gp::GdipSetStringFormatLineAlign(format, o.valign);
  gp::GdipScaleWorldTransform(graphics, o.scale, o.scale, Gdiplus::MatrixOrderPrepend);
  gp::GdipTranslateWorldTransform(graphics, o.pointX, o.pointY, Gdiplus::MatrixOrderPrepend);
  gp::GdipRotateWorldTransform(graphics, o.angle, Gdiplus::MatrixOrderPrepend);
  Gdiplus::GpPath* path = nullptr;
  gp::GdipCreatePath(Gdiplus::FillModeWinding, &path);
  gp::GdipStartPathFigure(path);
  const Gdiplus::Rect layout(0, 0, o.layoutWidth < 0 ? o.width : o.layoutWidth,
                             o.layoutHeight < 0 ? o.height : o.layoutHeight);
  gp::GdipAddPathStringI(path, o.text.c_str(), -1, family, o.style, o.fontSize, &layout, format);
  gp::GdipClosePathFigure(path);
  gp::GdipDrawPath(graphics, pen, path);
  gp::GdipFillPath(graphics, brush, path);
  gp::GdipDeleteStringFormat(format);
  gp::GdipDeletePen(pen);
  gp::GdipDeletePath(path);
  gp::GdipDeleteBrush(brush);
  gp::GdipDeleteFontFamily(family);
  gp::GdipDeleteGraphics(graphics);
}

// Renders into a 32-bit top-down DIB section and writes its pixels as RGB.
bool Render(const Options& o) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = o.width;
  info.bmiHeader.biHeight = -o.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return false;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all{0, 0, o.width, o.height};
  HBRUSH background = CreateSolidBrush(o.background);
  FillRect(dc, &all, background);
  DeleteObject(background);
  for (int i = 0; i < o.repeat; ++i) DrawOnce(dc, o);
  GdiFlush();

  const auto* pixels = static_cast<const unsigned char*>(bits);  // B, G, R, unused
  std::string rgb;
  rgb.reserve(static_cast<size_t>(o.width) * o.height * 3);
  for (size_t p = 0, n = static_cast<size_t>(o.width) * o.height; p < n; ++p) {
    rgb += static_cast<char>(pixels[4 * p + 2]);
    rgb += static_cast<char>(pixels[4 * p + 1]);
    rgb += static_cast<char>(pixels[4 * p]);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bitmap);

  FILE* file = _wfopen(o.out.c_str(), L"wb");
  if (!file) return false;
  bool written = fwrite(rgb.data(), 1, rgb.size(), file) == rgb.size();
  return fclose(file) == 0 && written;
}

}  // namespace

int main() {
  Options options;
  if (!Parse(wintools::Arguments(), &options)) {
    fputs("usage: refdraw [--size WxH] [--layout WxH] [--background C] [--font NAME] [--style N] [--text T]\n"
          "  [--align near|center|far] [--valign near|center|far] [--font-size S] [--angle D] [--point X,Y]\n"
          "  [--scale K] [--fill C,A] [--edge C,A] [--edge-width W] [--repeat N] --out FILE\n",
          stderr);
    return 2;
  }
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return 1;
  bool ok = Render(options);
  Gdiplus::GdiplusShutdown(token);
  return ok ? 0 : 1;
}
