// Benchmarks of the watermark's drawing, the programs' start-up and repaint times, each beside
// its floor (the same work done with bare Win32 and GDI+ calls by the floor programs in tools/),
// and the program sizes. Prints figures; asserts nothing.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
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

std::string ProgramPath(const char* Name) {
  char Self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, Self, MAX_PATH);
  std::string Path = Self;
  Path.resize(Path.find_last_of("\\/") + 1);
  return Path + Name;
}

// Runs a console program next to this one and returns what it printed.
std::string OutputOf(const std::string& CommandLine) {
  SECURITY_ATTRIBUTES Inherit = {sizeof Inherit, nullptr, TRUE};
  HANDLE Read = nullptr, Write = nullptr;
  if (!CreatePipe(&Read, &Write, &Inherit, 0)) return {};
  SetHandleInformation(Read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA Startup = {};
  Startup.cb = sizeof Startup;
  Startup.dwFlags = STARTF_USESTDHANDLES;
  Startup.hStdOutput = Write;
  Startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  Startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION Process = {};
  std::string Line = CommandLine;
  const bool Started =
      CreateProcessA(nullptr, Line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &Startup, &Process);
  CloseHandle(Write);
  std::string Output;
  if (Started) {
    char Buffer[256];
    DWORD Count = 0;
    while (ReadFile(Read, Buffer, sizeof Buffer, &Count, nullptr) && Count > 0) Output.append(Buffer, Count);
    WaitForSingleObject(Process.hProcess, 60000);
    CloseHandle(Process.hThread);
    CloseHandle(Process.hProcess);
  }
  CloseHandle(Read);
  return Output;
}

// "measured: median X ms, floor Y ms, ratio R (target <= T)"
void PrintAgainstFloor(const char* What, double Measured, double Floor, double Target) {
  std::printf("  %-42s %9.3f ms   floor %9.3f ms   ratio %.2f   (target <= %.2f)\n", What, Measured, Floor,
              Floor > 0 ? Measured / Floor : 0.0, Target);
}

// doDraw against the floor program that issues the same GDI+ calls directly (drawfloor.exe),
// in alternating rounds so that a change in the machine's speed meets both alike.
void BenchDrawing() {
  const int Rounds = 5, Runs = 40;
  elements::SetDeliveryOn(true);

  TBitmap Bitmap;
  Bitmap.SetSize(450, 400);
  Bitmap.Fill(RGB(0xC0, 0xDC, 0xC0));
  TBitmapSource BitmapSource{&Bitmap};
  TUMWatermark IntoBitmap;
  SetPushValues(IntoBitmap);
  IntoBitmap.Bitmap = elements::MakeLink<&TBitmapSource::Get>(&BitmapSource, 0);

  HWND Window = CreateWindowExA(0, "STATIC", "bench", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_THICKFRAME, 0, 0, 858,
                                614, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  ProcessMessages();
  THandleSource HandleSource{Window};
  TUMWatermark OnWindow;
  SetPushValues(OnWindow);
  OnWindow.Handle = elements::MakeLink<&THandleSource::Get>(&HandleSource, 0);

  TData Empty;
  std::string FloorCommand = "\"";
  FloorCommand += ProgramPath("drawfloor.exe");
  FloorCommand += "\" ";
  FloorCommand += std::to_string(Runs);
  std::vector<double> BitmapDraw, WindowDraw, BitmapFloor, WindowFloor;
  for (int Round = 0; Round < Rounds; ++Round) {
    BitmapDraw.push_back(MedianMs(Runs, [&] {
      IntoBitmap.doDraw(Empty, 1);
      GdiFlush();
    }));
    WindowDraw.push_back(MedianMs(Runs, [&] {
      OnWindow.doDraw(Empty, 1);
      GdiFlush();
    }));
    double OnBitmap = 0.0, OnWindowFloor = 0.0;
    if (std::sscanf(OutputOf(FloorCommand).c_str(), "%lf %lf", &OnBitmap, &OnWindowFloor) == 2) {
      BitmapFloor.push_back(OnBitmap);
      WindowFloor.push_back(OnWindowFloor);
    }
  }
  DestroyWindow(Window);
  elements::SetDeliveryOn(false);

  std::printf("doDraw against the same GDI+ calls issued directly (drawfloor.exe), medians of %d rounds of %d:\n",
              Rounds, Runs);
  PrintAgainstFloor("into the 450 x 400 paint-box bitmap", Median(BitmapDraw), Median(BitmapFloor), 1.10);
  PrintAgainstFloor("onto an 858 x 614 window", Median(WindowDraw), Median(WindowFloor), 1.10);
}

// Counts drawings (each strokes its path once), forwarding to GDI+.
int Strokes = 0;
watermark::TDrawApi CountingApi;

// The tuning program's container in this process: how many drawings a burst of track bar
// notifications, as a fast thumb drag delivers them, causes before and at the next paint.
void BenchDrawingsPerBurst() {
  auto* Container = new TClassMainForm_34A8700();
  Container->Form->Start();
  for (int I = 0; I < 20; ++I) {
    ProcessMessages();
    Sleep(5);
  }
  HWND Form = Container->Form->Wnd();
  CountingApi = watermark::RealDrawApi;
  CountingApi.DrawPath = [](auto* Graphics, auto* Pen, auto* Path) {
    ++Strokes;
    return watermark::RealDrawApi.DrawPath(Graphics, Pen, Path);
  };
  const watermark::TDrawApi* Previous = watermark::SetDrawApi(&CountingApi);

  HWND Bar = Container->FontSizeBar->Wnd();
  for (int I = 0; I < 100; ++I) {
    SendMessageA(Bar, TBM_SETPOS, TRUE, 20 + I);
    SendMessageA(Form, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 20 + I), reinterpret_cast<LPARAM>(Bar));
  }
  const int DrawingsBeforePaint = Strokes;
  RedrawWindow(Form, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  ProcessMessages();
  const int Drawings = Strokes;
  watermark::SetDrawApi(Previous);
  std::printf("drawings caused by a burst of 100 track bar notifications before one paint: %d (%d before the paint)\n",
              Drawings, DrawingsBeforePaint);

  SendMessageA(Form, WM_CLOSE, 0, 0);
  MSG Quit;
  while (PeekMessageA(&Quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  Container->Form->Application()->DestroyWnd();
  delete Container;
}

// One program started from this process, measured from outside as a user meets it.
class TRunningProgram {
 public:
  // Starts the program and waits until its main window (of class FormClass) is shown with
  // nothing left to paint; StartMs() is the time that took, or negative when it never came.
  TRunningProgram(const char* Name, const char* FormClass) {
    STARTUPINFOA Startup = {};
    Startup.cb = sizeof Startup;
    std::string CommandLine = "\"";
    CommandLine += ProgramPath(Name);
    CommandLine += "\"";
    const double Start = Now();
    if (!CreateProcessA(nullptr, CommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup,
                        &Process_))
      return;
    while (Now() - Start < 20000.0) {
      if (!Form_) Form_ = FindWindowA(FormClass, nullptr);
      if (Form_ && IsWindowVisible(Form_) && !PaintPending(Form_)) {
        StartMs_ = Now() - Start;
        break;
      }
      Sleep(1);
    }
  }
  ~TRunningProgram() {
    if (Form_) PostMessageA(Form_, WM_CLOSE, 0, 0);
    if (Process_.hProcess) {
      WaitForSingleObject(Process_.hProcess, 10000);
      CloseHandle(Process_.hThread);
      CloseHandle(Process_.hProcess);
    }
  }
  TRunningProgram(const TRunningProgram&) = delete;
  TRunningProgram& operator=(const TRunningProgram&) = delete;

  double StartMs() const { return StartMs_; }
  HWND Form() const { return Form_; }

  // The first child window of that class in Z (creation) order.
  HWND Child(const char* Class) const {
    char Name[64];
    for (HWND Child = GetWindow(Form_, GW_CHILD); Child; Child = GetWindow(Child, GW_HWNDNEXT))
      if (GetClassNameA(Child, Name, sizeof Name) && lstrcmpiA(Name, Class) == 0) return Child;
    return nullptr;
  }

  // Has the program paint everything that waits to be painted: the main window first, then
  // every control, each paint sent to the program's thread; returns once all are done.
  void FinishPainting() const {
    for (int Round = 0; Round < 10 && PaintPending(Form_); ++Round) {
      RedrawWindow(Form_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
      SendMessageA(Form_, WM_NULL, 0, 0);  // a paint the program began on its own has ended
    }
  }

  // The time from a change made through Change until the program has painted what it caused.
  template <class TChange>
  double RepaintMs(TChange Change) const {
    FinishPainting();
    const double Start = Now();
    Change();
    FinishPainting();
    return Now() - Start;
  }

 private:
  static bool PaintPending(HWND Form) {
    if (GetUpdateRect(Form, nullptr, FALSE)) return true;
    bool Pending = false;
    EnumChildWindows(
        Form,
        [](HWND Child, LPARAM Result) -> BOOL {
          if (!GetUpdateRect(Child, nullptr, FALSE)) return TRUE;
          *reinterpret_cast<bool*>(Result) = true;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&Pending));
    return Pending;
  }

  PROCESS_INFORMATION Process_ = {};
  HWND Form_ = nullptr;
  double StartMs_ = -1.0;
};

// A program and its floor: the same window made with bare Win32 calls, started and changed the
// same way, in alternating rounds so that a change in the machine's speed meets both alike.
struct TProgramPair {
  const char* Program;
  const char* Floor;
  const char* FloorClass;
};

// Figures of one program or floor: start-up and one list of repaint samples per kind of change.
struct TFigures {
  std::vector<double> Start;
  std::vector<double> Repaint[2];
};

template <class TMeasure>
void BenchAgainstFloor(const TProgramPair& Pair, const char* ChangeName, TMeasure Measure) {
  const int Rounds = 7, Repaints = 6;
  // Warm the file cache and Wine's own start-up paths, unmeasured.
  { TRunningProgram Warm(Pair.Program, "LumenoForm"); }
  { TRunningProgram Warm(Pair.Floor, Pair.FloorClass); }
  TFigures Figures[2];
  for (int Round = 0; Round < Rounds; ++Round)
    for (int Side = 0; Side < 2; ++Side) {
      TRunningProgram Running(Side == 0 ? Pair.Program : Pair.Floor, Side == 0 ? "LumenoForm" : Pair.FloorClass);
      if (Running.StartMs() < 0) continue;
      Figures[Side].Start.push_back(Running.StartMs());
      for (int I = 0; I < Repaints; ++I) Measure(Running, I, Figures[Side].Repaint);
    }
  std::printf("%s against %s (the same window in bare Win32), medians of %d starts, %d repaints each:\n",
              Pair.Program, Pair.Floor, Rounds, Repaints);
  PrintAgainstFloor("start to first drawn frame", Median(Figures[0].Start), Median(Figures[1].Start), 1.15);
  PrintAgainstFloor(ChangeName, Median(Figures[0].Repaint[0]), Median(Figures[1].Repaint[0]), 1.15);
  PrintAgainstFloor("repaint of the whole window (uncovered)", Median(Figures[0].Repaint[1]),
                    Median(Figures[1].Repaint[1]), 1.15);
}

double WholeRepaintMs(const TRunningProgram& Running) {
  return Running.RepaintMs(
      [&] { RedrawWindow(Running.Form(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN); });
}

void BenchTuning() {
  BenchAgainstFloor({"lumtune.exe", "tunefloor.exe", "TuneFloorForm"}, "repaint after a track bar change",
                    [](const TRunningProgram& Running, int I, std::vector<double>* Samples) {
                      HWND Bar = Running.Child(TRACKBAR_CLASSA);  // FontSize, the first one
                      const int Position = 60 + 10 * I;
                      Samples[0].push_back(Running.RepaintMs([&] {
                        SendMessageA(Bar, TBM_SETPOS, TRUE, Position);
                        SendMessageA(Running.Form(), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, Position),
                                     reinterpret_cast<LPARAM>(Bar));
                      }));
                      Samples[1].push_back(WholeRepaintMs(Running));
                    });
}

void BenchPush() {
  BenchAgainstFloor({"lumpush.exe", "pushfloor.exe", "PushFloorForm"}, "push to drawn picture",
                    [](const TRunningProgram& Running, int, std::vector<double>* Samples) {
                      HWND Push = Running.Child("Button");
                      Samples[0].push_back(Running.RepaintMs([&] {
                        SendMessageA(Running.Form(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(Push), BN_CLICKED),
                                     reinterpret_cast<LPARAM>(Push));
                      }));
                      Samples[1].push_back(WholeRepaintMs(Running));
                    });
}

// Wine's own share: a process with one empty window, no controls, no GDI+.
void BenchBareWindow() {
  { TRunningProgram Warm("barewindow.exe", "BareWindow"); }
  std::vector<double> Bare;
  for (int I = 0; I < 5; ++I) {
    TRunningProgram Running("barewindow.exe", "BareWindow");
    if (Running.StartMs() >= 0) Bare.push_back(Running.StartMs());
  }
  std::printf("barewindow.exe (an empty window, user32 alone): start to first drawn frame %.1f ms\n", Median(Bare));
}

void PrintSizes() {
  for (const char* Name : {"lumpush.exe", "lumtune.exe"}) {
    WIN32_FILE_ATTRIBUTE_DATA Data;
    if (GetFileAttributesExA(ProgramPath(Name).c_str(), GetFileExInfoStandard, &Data))
      std::printf("%s: %lu bytes\n", Name, static_cast<unsigned long>(Data.nFileSizeLow));
  }
}

}  // namespace

// Runs the parts named on the command line (draw, tune, push, bare, burst, sizes), or all of them.
int main(int Argc, char** Argv) {
  const struct {
    const char* Name;
    void (*Run)();
  } Parts[] = {{"draw", BenchDrawing}, {"tune", BenchTuning},          {"push", BenchPush},
               {"bare", BenchBareWindow}, {"burst", BenchDrawingsPerBurst}, {"sizes", PrintSizes}};
  for (const auto& Part : Parts) {
    bool Chosen = Argc < 2;
    for (int I = 1; I < Argc; ++I) Chosen = Chosen || std::strcmp(Argv[I], Part.Name) == 0;
    if (Chosen) Part.Run();
  }
  return 0;
}
