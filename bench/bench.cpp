// Benchmarks of the watermark's drawing, the tuning program's repaint, start-up time and
// program sizes. Prints figures; asserts nothing.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "classlib/Application.h"
#include "classlib/Bitmap.h"
#include "lumtune/umMainForm_34A8700.h"
#include "watermark/DrawApi.h"
#include "watermark/umWatermark.h"

namespace {

double Now() {
  static LARGE_INTEGER Frequency = [] {
    LARGE_INTEGER F;
    QueryPerformanceFrequency(&F);
    return F;
  }();
  LARGE_INTEGER Counter;
  QueryPerformanceCounter(&Counter);
  return static_cast<double>(Counter.QuadPart) * 1000.0 / static_cast<double>(Frequency.QuadPart);
}

double Median(std::vector<double> Samples) {
  std::sort(Samples.begin(), Samples.end());
  return Samples.empty() ? 0.0 : Samples[Samples.size() / 2];
}

template <class TAction>
double MedianMs(int Runs, TAction Action) {
  std::vector<double> Samples;
  for (int I = 0; I < Runs; ++I) {
    const double Start = Now();
    Action();
    Samples.push_back(Now() - Start);
  }
  return Median(Samples);
}

// The push-to-draw program's watermark values.
void SetPushValues(TUMWatermark& W) {
  W.Font = TFontRec{"Arial Black", 8, fsBold, 0, 204};
  W.Text = "Watermark Text\r\nMultiline";
  W.TextAlign = taCenter;
  W.VAlign = vaCenter;
  W.FontSize = 50;
  W.Angle = 45.0;
  W.PointX = 200;
  W.PointY = -100;
  W.Scale = 1.0;
  W.FontColor = 0xFFFFFF;
  W.EdgingColor = 0x808080;
  W.AlphaFont = 30;
  W.AlphaEdging = 50;
  W.EdgingSize = 4.0;
  W.UpdatePathStyle();
}

struct TBitmapSource {
  TBitmap* Bitmap;
  void Get(TData& Data, uint16_t) { Data = TData::FromObject(Bitmap); }
};
struct THandleSource {
  HWND Wnd;
  void Get(TData& Data, uint16_t) { Data = TData::FromHandle(Wnd); }
};

// The least any drawing must cost: stroke and fill of an already built path on an
// already made graphics, with the same values.
double FloorMs(HDC Dc, int Width, int Height, const TUMWatermark& W, int Runs) {
  using namespace Gdiplus;
  GpGraphics* Graphics = nullptr;
  DllExports::GdipCreateFromHDC(Dc, &Graphics);
  DllExports::GdipSetSmoothingMode(Graphics, SmoothingModeAntiAlias);
  GpFontFamily* Family = nullptr;
  DllExports::GdipCreateFontFamilyFromName(L"Arial Black", nullptr, &Family);
  GpPen* Pen = nullptr;
  DllExports::GdipCreatePen1(ColorToARGB(W.EdgingColor, W.AlphaEdging), static_cast<REAL>(W.EdgingSize), UnitWorld,
                             &Pen);
  GpSolidFill* Brush = nullptr;
  DllExports::GdipCreateSolidFill(ColorToARGB(W.FontColor, W.AlphaFont), &Brush);
  GpStringFormat* Format = nullptr;
  DllExports::GdipCreateStringFormat(0, 0, &Format);
  DllExports::GdipSetStringFormatAlign(Format, StringAlignmentCenter);
  DllExports::GdipSetStringFormatLineAlign(Format, StringAlignmentCenter);
  DllExports::GdipScaleWorldTransform(Graphics, static_cast<REAL>(W.Scale), static_cast<REAL>(W.Scale), MatrixOrderPrepend);
  DllExports::GdipTranslateWorldTransform(Graphics, static_cast<REAL>(W.PointX), static_cast<REAL>(W.PointY),
                                          MatrixOrderPrepend);
  DllExports::GdipRotateWorldTransform(Graphics, static_cast<REAL>(W.Angle), MatrixOrderPrepend);
  GpPath* Path = nullptr;
  DllExports::GdipCreatePath(FillModeWinding, &Path);
  const Rect Layout(0, 0, Width, Height);
  const std::wstring Text = AnsiToWide(W.Text);
  DllExports::GdipAddPathStringI(Path, Text.c_str(), -1, Family, W.PathStyle, static_cast<REAL>(W.FontSize), &Layout,
                                 Format);
  const double Result = MedianMs(Runs, [&] {
    DllExports::GdipDrawPath(Graphics, Pen, Path);
    DllExports::GdipFillPath(Graphics, Brush, Path);
    DllExports::GdipFlush(Graphics, FlushIntentionSync);
    GdiFlush();
  });
  DllExports::GdipDeletePath(Path);
  DllExports::GdipDeleteStringFormat(Format);
  DllExports::GdipDeleteBrush(Brush);
  DllExports::GdipDeletePen(Pen);
  DllExports::GdipDeleteFontFamily(Family);
  DllExports::GdipDeleteGraphics(Graphics);
  return Result;
}

void BenchDrawing() {
  const int Runs = 200;
  elements::SetDeliveryOn(true);

  TBitmap Bitmap;
  Bitmap.SetSize(450, 400);
  Bitmap.Fill(RGB(0xC0, 0xDC, 0xC0));
  TBitmapSource BitmapSource{&Bitmap};
  TUMWatermark IntoBitmap;
  SetPushValues(IntoBitmap);
  IntoBitmap.Bitmap = elements::MakeLink<&TBitmapSource::Get>(&BitmapSource, 0);
  TData Empty;
  const double BitmapDraw = MedianMs(Runs, [&] {
    IntoBitmap.doDraw(Empty, 1);
    GdiFlush();
  });
  const double BitmapFloor = FloorMs(Bitmap.CanvasDC(), 450, 400, IntoBitmap, Runs);

  HWND Window = CreateWindowExA(0, "STATIC", "bench", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_THICKFRAME, 0, 0, 858,
                                614, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  ProcessMessages();
  THandleSource HandleSource{Window};
  TUMWatermark OnWindow;
  SetPushValues(OnWindow);
  OnWindow.Handle = elements::MakeLink<&THandleSource::Get>(&HandleSource, 0);
  const double WindowDraw = MedianMs(Runs, [&] {
    OnWindow.doDraw(Empty, 1);
    GdiFlush();
  });
  HDC WindowDc = GetWindowDC(Window);
  const double WindowFloor = FloorMs(WindowDc, 858, 614, OnWindow, Runs);
  ReleaseDC(Window, WindowDc);
  DestroyWindow(Window);

  std::printf("doDraw into the 450 x 400 paint-box bitmap: median %.3f ms (floor %.3f ms, ratio %.2f)\n", BitmapDraw,
              BitmapFloor, BitmapDraw / BitmapFloor);
  std::printf("doDraw onto an 858 x 614 window:            median %.3f ms (floor %.3f ms, ratio %.2f)\n", WindowDraw,
              WindowFloor, WindowDraw / WindowFloor);
  elements::SetDeliveryOn(false);
}

// Counts drawings (each strokes its path once) and times them, forwarding to GDI+.
int Strokes = 0;
double DrawingMs = 0.0;
watermark::TDrawApi CountingApi;
Gdiplus::GpStatus WINGDIPAPI CountingCreateFromHDC(HDC Dc, Gdiplus::GpGraphics** Graphics) {
  DrawingMs -= Now();
  return watermark::RealDrawApi.CreateFromHDC(Dc, Graphics);
}
Gdiplus::GpStatus WINGDIPAPI CountingDeleteGraphics(Gdiplus::GpGraphics* Graphics) {
  const Gdiplus::GpStatus Status = watermark::RealDrawApi.DeleteGraphics(Graphics);
  DrawingMs += Now();
  return Status;
}
Gdiplus::GpStatus WINGDIPAPI CountingDrawPath(Gdiplus::GpGraphics* Graphics, Gdiplus::GpPen* Pen,
                                              Gdiplus::GpPath* Path) {
  ++Strokes;
  return watermark::RealDrawApi.DrawPath(Graphics, Pen, Path);
}

void PumpUntilPainted(HWND Form) {
  RedrawWindow(Form, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  ProcessMessages();
}

void BenchTuningRepaint() {
  auto* Container = new TClassMainForm_34A8700();
  Container->Form->Start();
  for (int I = 0; I < 20; ++I) {
    ProcessMessages();
    Sleep(5);
  }
  HWND Form = Container->Form->Wnd();
  CountingApi = watermark::RealDrawApi;
  CountingApi.CreateFromHDC = &CountingCreateFromHDC;
  CountingApi.DeleteGraphics = &CountingDeleteGraphics;
  CountingApi.DrawPath = &CountingDrawPath;
  const watermark::TDrawApi* Previous = watermark::SetDrawApi(&CountingApi);

  const int Runs = 60;
  std::vector<double> Repaint, DrawShare;
  for (int I = 0; I < Runs; ++I) {
    DrawingMs = 0.0;
    const double Start = Now();
    TData Value = TData::FromInteger(60 + I % 40);
    Container->Watermark->doFontSize(Value, 3);
    PumpUntilPainted(Form);
    GdiFlush();
    Repaint.push_back(Now() - Start);
    DrawShare.push_back(DrawingMs);
  }

  // 100 track bar notifications, as a fast thumb drag delivers them, before one paint.
  Strokes = 0;
  HWND Bar = Container->FontSizeBar->Wnd();
  for (int I = 0; I < 100; ++I) {
    SendMessageA(Bar, TBM_SETPOS, TRUE, 20 + I);
    SendMessageA(Form, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 20 + I), reinterpret_cast<LPARAM>(Bar));
  }
  const int DrawingsBeforePaint = Strokes;
  PumpUntilPainted(Form);
  const int Drawings = Strokes;

  watermark::SetDrawApi(Previous);
  const double RepaintMedian = Median(Repaint);
  const double DrawMedian = Median(DrawShare);
  std::printf("lumtune repaint after a property change (setter to end of paint): median %.3f ms\n", RepaintMedian);
  std::printf("  of which doDraw: median %.3f ms (%.0f %%)\n", DrawMedian,
              RepaintMedian > 0 ? 100.0 * DrawMedian / RepaintMedian : 0.0);
  std::printf("drawings caused by a burst of 100 track bar notifications before one paint: %d (%d before the paint)\n",
              Drawings, DrawingsBeforePaint);

  SendMessageA(Form, WM_CLOSE, 0, 0);
  MSG Quit;
  while (PeekMessageA(&Quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  Container->Form->Application()->DestroyWnd();
  delete Container;
}

std::string ProgramPath(const char* Name) {
  char Self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, Self, MAX_PATH);
  std::string Path = Self;
  Path.resize(Path.find_last_of("\\/") + 1);
  return Path + Name;
}

// Time from process creation until the main window is visible and has nothing left to paint.
double StartToFirstFrameMs(const std::string& Program, const char* WindowClass) {
  STARTUPINFOA Startup = {};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Process = {};
  std::string CommandLine = "\"" + Program + "\"";
  const double Start = Now();
  if (!CreateProcessA(nullptr, CommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Process))
    return -1.0;
  double Result = -1.0;
  HWND Main = nullptr;
  while (Now() - Start < 10000.0) {
    Main = FindWindowA(WindowClass, nullptr);
    if (Main && IsWindowVisible(Main) && !GetUpdateRect(Main, nullptr, FALSE)) {
      Result = Now() - Start;
      break;
    }
    Sleep(1);
  }
  if (Main) PostMessageA(Main, WM_CLOSE, 0, 0);
  WaitForSingleObject(Process.hProcess, 10000);
  CloseHandle(Process.hThread);
  CloseHandle(Process.hProcess);
  return Result;
}

void BenchStartUp() {
  struct {
    const char* Name;
    const char* WindowClass;
  } const Programs[] = {{"barewindow.exe", "BareWindow"}, {"lumpush.exe", "LumenoForm"}, {"lumtune.exe", "LumenoForm"}};
  for (const auto& Program : Programs) {
    const std::string Path = ProgramPath(Program.Name);
    StartToFirstFrameMs(Path, Program.WindowClass);  // warm the file cache
    std::vector<double> Samples;
    for (int I = 0; I < 5; ++I) Samples.push_back(StartToFirstFrameMs(Path, Program.WindowClass));
    std::printf("%s: start to first drawn frame, median of 5: %.1f ms%s\n", Program.Name, Median(Samples),
                Program.WindowClass[0] == 'B' ? " (a bare Win32 window: the platform's floor)" : "");
  }
}

void PrintSizes() {
  for (const char* Name : {"lumpush.exe", "lumtune.exe"}) {
    WIN32_FILE_ATTRIBUTE_DATA Data;
    if (GetFileAttributesExA(ProgramPath(Name).c_str(), GetFileExInfoStandard, &Data))
      std::printf("%s: %lu bytes\n", Name, static_cast<unsigned long>(Data.nFileSizeLow));
  }
}

}  // namespace

int main() {
  BenchDrawing();
  BenchTuningRepaint();
  BenchStartUp();
  PrintSizes();
  return 0;
}
