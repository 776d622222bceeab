// The watermark's drawing, seen through a recording drawing layer: the calls and their
// arguments for each target, the choice of target, onDraw, and the release of every object.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "classlib/Bitmap.h"
#include "lumstamp/Options.h"
#include "lumstamp/Stamp.h"
#include "tests/common/check_catcher.h"
#include "tests/unit/test_support.h"
#include "watermark/DrawApi.h"
#include "watermark/umWatermark.h"

using namespace watermark;
using testing_support::TDeliveryScope;
using testing_support::TEventSink;
using testing_support::TTestWindow;
using testing_support::TValueSource;

namespace {

// vsnprintf cuts output at 511 characters plus the terminator, so an overlong log line is
// truncated rather than overflowing Buffer.
std::string Format(const char* Pattern, ...) {
  char Buffer[512];
  va_list Args;
  va_start(Args, Pattern);
  std::vsnprintf(Buffer, sizeof Buffer, Pattern, Args);
  va_end(Args);
  return Buffer;
}

std::string Quote(const WCHAR* Text) {
  if (!Text) return "null";
  std::string Out = "\"";
  for (; *Text; ++Text) {
    if (*Text == L'\r') Out += "\\r";
    else if (*Text == L'\n') Out += "\\n";
    else if (*Text >= 0x20 && *Text < 0x7F) Out += static_cast<char>(*Text);
    else Out += Format("\\u%04x", static_cast<unsigned>(*Text));
  }
  return Out + "\"";
}

// Logs every call of the layer, hands out fake objects, keeps the set of objects not yet
// released, and makes a chosen creating call fail.
struct TRecorder {
  // One line per recorded call, in call order. Tests compare it whole or scan it by prefix.
  std::vector<std::string> Log;
  std::vector<std::string> Problems;  // releases of null or of objects that are not live
  // Fake objects and real handles, such as the canvas DC and the test window, map to readable
  // names here. Unknown pointers print as "?".
  std::map<const void*, std::string> Names;
  // Created objects not yet released, window DCs included. A test passes its release check only
  // when this set is empty.
  std::set<const void*> Live;
  // Holds two families of keys. "use <Call>" counts attempts for Fails. The bare kind numbers
  // created objects, so the second pen made by one recorder is named "pen2".
  std::map<std::string, int> Counts;
  std::string FailCall;  // this call fails at its FailOccurrence-th use
  // Occurrences count from 1, so 0 never matches a call. The every-creation case relies on FailAll
  // instead.
  int FailOccurrence = 0;
  bool FailAll = false;  // every creating call fails
  // A 300 x 200 outer rectangle. This is where the 300 and 200 of the window layout rectangle come
  // from.
  RECT WindowRect = {10, 20, 310, 220};
  // Each fake object is the address of a distinct byte here, giving unique non-null pointers that
  // are never dereferenced. One recorder can hand out at most 64 of them.
  char Slots[64] = {};
  int NextSlot = 0;

  // Every attempt is counted, whether it fails or not. With FailOccurrence 2, the second attempt
  // fails even though the first one succeeded.
  bool Fails(const char* Call) {
    const int Occurrence = ++Counts[std::string("use ") + Call];
    return FailAll || (FailCall == Call && FailOccurrence == Occurrence);
  }
  // Registers the object as live and names it by kind plus a per-kind number, for example
  // "graphics1".
  void* Create(const char* Kind) {
    void* Object = &Slots[NextSlot++];
    Names[Object] = Kind + std::to_string(++Counts[Kind]);
    Live.insert(Object);
    return Object;
  }
  std::string Name(const void* Object) const {
    if (!Object) return "null";
    const auto Found = Names.find(Object);
    return Found == Names.end() ? "?" : Found->second;
  }
  // Invalid releases are logged like valid ones. A second release of the same object is reported
  // as not live, and a release of null is reported separately.
  void Release(const char* Call, const void* Object) {
    Log.push_back(Format("%s(%s)", Call, Name(Object).c_str()));
    if (!Object)
      Problems.push_back(std::string(Call) + " of null");
    else if (Live.erase(Object) == 0)
      Problems.push_back(std::string(Call) + " of " + Name(Object) + ", not live");
  }
  // On failure *Out is left untouched. The code under test therefore keeps whatever it stored
  // there before the call.
  template <class T>
  GpStatus Make(const char* Call, const std::string& Args, const char* Kind, T** Out) {
    if (Fails(Call)) {
      Log.push_back(Format("%s(%s) fails", Call, Args.c_str()));
      return Gdiplus::OutOfMemory;  // and leaves *Out alone
    }
    *Out = static_cast<T*>(Create(Kind));
    Log.push_back(Format("%s(%s) -> %s", Call, Args.c_str(), Name(*Out).c_str()));
    return Gdiplus::Ok;
  }
  // Calls that create nothing always succeed and only log their arguments.
  GpStatus Use(const std::string& Entry) {
    Log.push_back(Entry);
    return Gdiplus::Ok;
  }
};

// The draw functions are plain function pointers with no context, so they reach the recorder
// through this global. SetUp and TearDown set and clear it, and table tests repoint it at a fresh
// recorder for each case.
TRecorder* Rec = nullptr;

// The null-DC check comes before Make, so a call without a DC is not counted as a use. After a
// failed GetWindowDC, occurrence numbers therefore count only the real attempts.
GpStatus WINGDIPAPI RecCreateFromHDC(HDC Dc, GpGraphics** Out) {
  if (!Dc) {  // GDI+ makes no graphics on no DC
    Rec->Log.push_back("CreateFromHDC(null) fails");
    return Gdiplus::InvalidParameter;
  }
  return Rec->Make("CreateFromHDC", Rec->Name(Dc), "graphics", Out);
}
GpStatus WINGDIPAPI RecSetSmoothingMode(GpGraphics* G, SmoothingMode Mode) {
  return Rec->Use(Format("SetSmoothingMode(%s, %d)", Rec->Name(G).c_str(), int(Mode)));
}
GpStatus WINGDIPAPI RecCreateFontFamilyFromName(const WCHAR* Name, GpFontCollection* Collection,
                                                GpFontFamily** Out) {
  return Rec->Make("CreateFontFamilyFromName", Quote(Name) + ", " + Rec->Name(Collection), "family", Out);
}
GpStatus WINGDIPAPI RecCreatePen1(ARGB Color, REAL Width, GpUnit Unit, GpPen** Out) {
  return Rec->Make("CreatePen1", Format("0x%08x, %g, %d", unsigned(Color), Width, int(Unit)), "pen", Out);
}
GpStatus WINGDIPAPI RecCreateSolidFill(ARGB Color, GpSolidFill** Out) {
  return Rec->Make("CreateSolidFill", Format("0x%08x", unsigned(Color)), "brush", Out);
}
GpStatus WINGDIPAPI RecCreateStringFormat(INT Attributes, LANGID Language, GpStringFormat** Out) {
  return Rec->Make("CreateStringFormat", Format("%d, %d", Attributes, int(Language)), "format", Out);
}
GpStatus WINGDIPAPI RecSetStringFormatAlign(GpStringFormat* F, StringAlignment A) {
  return Rec->Use(Format("SetStringFormatAlign(%s, %d)", Rec->Name(F).c_str(), int(A)));
}
GpStatus WINGDIPAPI RecSetStringFormatLineAlign(GpStringFormat* F, StringAlignment A) {
  return Rec->Use(Format("SetStringFormatLineAlign(%s, %d)", Rec->Name(F).c_str(), int(A)));
}
GpStatus WINGDIPAPI RecScaleWorldTransform(GpGraphics* G, REAL X, REAL Y, GpMatrixOrder Order) {
  return Rec->Use(Format("ScaleWorldTransform(%s, %g, %g, %d)", Rec->Name(G).c_str(), X, Y, int(Order)));
}
GpStatus WINGDIPAPI RecTranslateWorldTransform(GpGraphics* G, REAL X, REAL Y, GpMatrixOrder Order) {
  return Rec->Use(Format("TranslateWorldTransform(%s, %g, %g, %d)", Rec->Name(G).c_str(), X, Y, int(Order)));
}
GpStatus WINGDIPAPI RecRotateWorldTransform(GpGraphics* G, REAL Angle, GpMatrixOrder Order) {
  return Rec->Use(Format("RotateWorldTransform(%s, %g, %d)", Rec->Name(G).c_str(), Angle, int(Order)));
}
GpStatus WINGDIPAPI RecCreatePath(GpFillMode Mode, GpPath** Out) {
  return Rec->Make("CreatePath", Format("%d", int(Mode)), "path", Out);
}
GpStatus WINGDIPAPI RecStartPathFigure(GpPath* P) {
  return Rec->Use("StartPathFigure(" + Rec->Name(P) + ")");
}
GpStatus WINGDIPAPI RecAddPathStringI(GpPath* P, const WCHAR* Text, INT Length, const GpFontFamily* Family,
                                      INT Style, REAL EmSize, const Gdiplus::Rect* Layout,
                                      const GpStringFormat* F) {
  const std::string Rect =
      Layout ? Format("{%d, %d, %d, %d}", Layout->X, Layout->Y, Layout->Width, Layout->Height) : "null";
  return Rec->Use(Format("AddPathStringI(%s, %s, %d, %s, %d, %g, %s, %s)", Rec->Name(P).c_str(),
                         Quote(Text).c_str(), Length, Rec->Name(Family).c_str(), Style, EmSize,
                         Rect.c_str(), Rec->Name(F).c_str()));
}
GpStatus WINGDIPAPI RecClosePathFigure(GpPath* P) {
  return Rec->Use("ClosePathFigure(" + Rec->Name(P) + ")");
}
GpStatus WINGDIPAPI RecDrawPath(GpGraphics* G, GpPen* Pen, GpPath* P) {
  return Rec->Use(Format("DrawPath(%s, %s, %s)", Rec->Name(G).c_str(), Rec->Name(Pen).c_str(), Rec->Name(P).c_str()));
}
GpStatus WINGDIPAPI RecFillPath(GpGraphics* G, GpBrush* Brush, GpPath* P) {
  return Rec->Use(Format("FillPath(%s, %s, %s)", Rec->Name(G).c_str(), Rec->Name(Brush).c_str(), Rec->Name(P).c_str()));
}
GpStatus WINGDIPAPI RecDeleteStringFormat(GpStringFormat* F) {
  Rec->Release("DeleteStringFormat", F);
  return Gdiplus::Ok;
}
GpStatus WINGDIPAPI RecDeletePen(GpPen* P) {
  Rec->Release("DeletePen", P);
  return Gdiplus::Ok;
}
GpStatus WINGDIPAPI RecDeletePath(GpPath* P) {
  Rec->Release("DeletePath", P);
  return Gdiplus::Ok;
}
GpStatus WINGDIPAPI RecDeleteBrush(GpBrush* B) {
  Rec->Release("DeleteBrush", B);
  return Gdiplus::Ok;
}
GpStatus WINGDIPAPI RecDeleteFontFamily(GpFontFamily* F) {
  Rec->Release("DeleteFontFamily", F);
  return Gdiplus::Ok;
}
GpStatus WINGDIPAPI RecDeleteGraphics(GpGraphics* G) {
  Rec->Release("DeleteGraphics", G);
  return Gdiplus::Ok;
}
// Passes through Fails so a case can make it fail. The DC it returns stays live until ReleaseDC
// removes it.
HDC WINAPI RecGetWindowDC(HWND Window) {
  if (Rec->Fails("GetWindowDC")) {
    Rec->Log.push_back("GetWindowDC(" + Rec->Name(Window) + ") fails");
    return nullptr;
  }
  const HDC Dc = static_cast<HDC>(Rec->Create("windc"));
  Rec->Log.push_back("GetWindowDC(" + Rec->Name(Window) + ") -> " + Rec->Name(Dc));
  return Dc;
}
// Always succeeds and reports WindowRect, whatever window is asked about.
BOOL WINAPI RecGetWindowRect(HWND Window, LPRECT Rect) {
  *Rect = Rec->WindowRect;
  Rec->Log.push_back(Format("GetWindowRect(%s) -> {%ld, %ld, %ld, %ld}", Rec->Name(Window).c_str(),
                            Rect->left, Rect->top, Rect->right, Rect->bottom));
  return TRUE;
}
// A release of null or of a DC that is not live is recorded as a problem, as Release does for GDI+
// objects.
int WINAPI RecReleaseDC(HWND Window, HDC Dc) {
  Rec->Log.push_back("ReleaseDC(" + Rec->Name(Window) + ", " + Rec->Name(Dc) + ")");
  if (!Dc || Rec->Live.erase(Dc) == 0) Rec->Problems.push_back("ReleaseDC of " + Rec->Name(Dc));
  return 1;
}

// Entries are positional, so their order must follow the field order of TDrawApi.
const TDrawApi RecordingApi = {
    &RecCreateFromHDC,          &RecSetSmoothingMode,         &RecCreateFontFamilyFromName,
    &RecCreatePen1,             &RecCreateSolidFill,          &RecCreateStringFormat,
    &RecSetStringFormatAlign,   &RecSetStringFormatLineAlign, &RecScaleWorldTransform,
    &RecTranslateWorldTransform, &RecRotateWorldTransform,    &RecCreatePath,
    &RecStartPathFigure,        &RecAddPathStringI,           &RecClosePathFigure,
    &RecDrawPath,               &RecFillPath,                 &RecDeleteStringFormat,
    &RecDeletePen,              &RecDeletePath,               &RecDeleteBrush,
    &RecDeleteFontFamily,       &RecDeleteGraphics,           &RecGetWindowDC,
    &RecGetWindowRect,          &RecReleaseDC,
};

using TLines = std::vector<std::string>;

// Concatenates expected line lists, so an expectation reads as prefix + Drawing(...) + suffix.
TLines operator+(TLines A, const TLines& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

class WatermarkDraw : public ::testing::Test {
 protected:
  // The recording layer is installed before anything draws. The one it replaces is kept for
  // TearDown to put back.
  void SetUp() override {
    Rec = &Recorder;
    Previous = SetDrawApi(&RecordingApi);

    // 120 x 80 becomes the layout rectangle {0, 0, 120, 80} when drawing on the bitmap.
    Canvas.SetSize(120, 80);
    Recorder.Names[Canvas.CanvasDC()] = "canvas";
    Recorder.Names[Window.Handle()] = "window";

    BitmapSource.Name = "Bitmap";
    BitmapSource.Log = &Recorder.Log;
    BitmapSource.Value = TData::FromObject(&Canvas);
    HandleSource.Name = "Handle";
    HandleSource.Log = &Recorder.Log;
    HandleSource.Value = TData::FromInteger(Window.AsInteger());
    Sink.Name = "onDraw";
    Sink.Log = &Recorder.Log;

    W.Font.Name = "Arial Black";
    W.PathStyle = 1;
    W.Text = "Watermark Text\r\nMultiline";
    W.TextAlign = taCenter;
    W.VAlign = vaCenter;
    W.FontSize = 50;
    W.Angle = 45.0;
    W.PointX = 200;
    W.PointY = -100;
    W.Scale = 1.5;
    // With AlphaFont 30 (0x1E), the white fill becomes brush colour 0x1effffff.
    W.FontColor = 0xFFFFFF;
    // With AlphaEdging 50 (0x32), this grey becomes pen colour 0x32808080.
    W.EdgingColor = 0x808080;
    W.AlphaFont = 30;
    W.AlphaEdging = 50;
    W.EdgingSize = 4.0;
    // The sink logs "onDraw" into the recorder's log, so its position among the drawing calls is
    // checked.
    W.onDraw = Sink.Link(1);
  }
  // Restores the previous drawing layer so later suites draw through it, not through this
  // fixture's recorder.
  void TearDown() override {
    SetDrawApi(Previous);
    Rec = nullptr;
  }

  // The integer 3 is not what onDraw receives: the bitmap test expects the sink's last value to be
  // of kind dkNone.
  void Draw() {
    TData Ignored = TData::FromInteger(3);
    W.doDraw(Ignored, 1);
  }

  // Everything between making the graphics G and releasing the window DC, for a layout
  // rectangle of Width x Height.
  static TLines Drawing(const std::string& G, int Width, int Height) {
    // Between the graphics and the window-DC release: setup, transform, the path drawn then
    // filled, onDraw, then releases in a fixed order. The transform is scale 1.5, translate (200,
    // -100), then rotate 45.
    return {
        "SetSmoothingMode(" + G + ", 4)",
        "CreateFontFamilyFromName(\"Arial Black\", null) -> family1",
        "CreatePen1(0x32808080, 4, 0) -> pen1",
        "CreateSolidFill(0x1effffff) -> brush1",
        "CreateStringFormat(0, 0) -> format1",
        "SetStringFormatAlign(format1, 1)",
        "SetStringFormatLineAlign(format1, 1)",
        "ScaleWorldTransform(" + G + ", 1.5, 1.5, 0)",
        "TranslateWorldTransform(" + G + ", 200, -100, 0)",
        "RotateWorldTransform(" + G + ", 45, 0)",
        "CreatePath(1) -> path1",
        "StartPathFigure(path1)",
        Format("AddPathStringI(path1, \"Watermark Text\\r\\nMultiline\", -1, family1, 1, 50, {0, 0, %d, %d}, format1)",
               Width, Height),
        "ClosePathFigure(path1)",
        "DrawPath(" + G + ", pen1, path1)",
        "FillPath(" + G + ", brush1, path1)",
        "onDraw",
        "DeleteStringFormat(format1)",
        "DeletePen(pen1)",
        "DeletePath(path1)",
        "DeleteBrush(brush1)",
        "DeleteFontFamily(family1)",
        "DeleteGraphics(" + G + ")",
    };
  }

  // Checks both that nothing was leaked and that nothing was released twice or released without
  // being created.
  void ExpectEverythingReleased() {
    EXPECT_TRUE(Recorder.Live.empty()) << Recorder.Live.size() << " objects not released";
    for (const std::string& Problem : Recorder.Problems) ADD_FAILURE() << Problem;
  }

  // As the first member it is built first and destroyed last, so delivery stays on for the whole
  // lifetime of every other member.
  TDeliveryScope Delivery{true};
  TRecorder Recorder;
  const TDrawApi* Previous = nullptr;
  TBitmap Canvas;
  TTestWindow Window;
  TValueSource BitmapSource, HandleSource;
  TEventSink Sink;
  // Declared last, so it is destroyed first, before the sources and the sink its links point at.
  TUMWatermark W;
};

// The bitmap's canvas DC is used directly, so no window DC is fetched or released.
TEST_F(WatermarkDraw, OnABitmapDrawsThroughItsCanvasInTheBitmapsRectangle) {
  W.Bitmap = BitmapSource.Link();
  Draw();
  EXPECT_EQ(Recorder.Log, TLines({"read Bitmap", "CreateFromHDC(canvas) -> graphics1"}) +
                              Drawing("graphics1", 120, 80));
  EXPECT_EQ(Sink.Calls, 1);
  EXPECT_EQ(Sink.Last.Kind, dkNone);
  ExpectEverythingReleased();
}

// The rectangle {10, 20, 310, 220} gives a 300 x 200 layout. ReleaseDC comes after DeleteGraphics,
// at the very end.
TEST_F(WatermarkDraw, OnAWindowDrawsOnItsWindowDCInTheOuterRectangleAndReleasesTheDC) {
  W.Handle = HandleSource.Link();
  Draw();
  EXPECT_EQ(Recorder.Log, TLines({"read Handle", "GetWindowDC(window) -> windc1",
                                  "CreateFromHDC(windc1) -> graphics1",
                                  "GetWindowRect(window) -> {10, 20, 310, 220}"}) +
                              Drawing("graphics1", 300, 200) + TLines({"ReleaseDC(window, windc1)"}));
  EXPECT_EQ(Sink.Calls, 1);
  ExpectEverythingReleased();
}

// The bitmap is read and its graphics created first. When the handle yields a window, graphics1 is
// deleted and all drawing uses graphics2 on the window DC.
TEST_F(WatermarkDraw, WithBothLinkedTheWindowReplacesTheBitmap) {
  W.Bitmap = BitmapSource.Link();
  W.Handle = HandleSource.Link();
  Draw();
  EXPECT_EQ(Recorder.Log, TLines({"read Bitmap", "CreateFromHDC(canvas) -> graphics1",
                                  "read Handle", "DeleteGraphics(graphics1)",
                                  "GetWindowDC(window) -> windc1", "CreateFromHDC(windc1) -> graphics2",
                                  "GetWindowRect(window) -> {10, 20, 310, 220}"}) +
                              Drawing("graphics2", 300, 200) + TLines({"ReleaseDC(window, windc1)"}));
  EXPECT_EQ(Sink.Calls, 1);
  ExpectEverythingReleased();
}

enum TBitmapFeed { bfUnlinked, bfCanvas, bfNullObject, bfEmptyBitmap, bfInteger };
enum THandleFeed { hfUnlinked, hfWindow, hfZero, hfDestroyedWindow, hfText };

// Each row says which DC the path must be drawn on, or that nothing beyond the source reads
// happens and onDraw stays silent.
TEST_F(WatermarkDraw, ChoosesTheTargetFromWhatTheDataPointsYield) {
  const struct {
    const char* Name;
    TBitmapFeed Bitmap;
    THandleFeed Handle;
    bool DeliveryOn;
    const char* TargetDC;  // null: nothing drawn, onDraw not fired
  } Cases[] = {
      {"neither linked", bfUnlinked, hfUnlinked, true, nullptr},
      {"bitmap", bfCanvas, hfUnlinked, true, "canvas"},
      {"window", bfUnlinked, hfWindow, true, "windc1"},
      {"window as text", bfUnlinked, hfText, true, "windc1"},
      {"both", bfCanvas, hfWindow, true, "windc1"},
      {"bitmap, handle 0", bfCanvas, hfZero, true, "canvas"},
      {"bitmap, destroyed window", bfCanvas, hfDestroyedWindow, true, "canvas"},
      {"handle 0 only", bfUnlinked, hfZero, true, nullptr},
      {"destroyed window only", bfUnlinked, hfDestroyedWindow, true, nullptr},
      {"null bitmap object", bfNullObject, hfUnlinked, true, nullptr},
      {"empty bitmap", bfEmptyBitmap, hfUnlinked, true, nullptr},
      {"bitmap as integer", bfInteger, hfUnlinked, true, nullptr},
      {"empty bitmap, window", bfEmptyBitmap, hfWindow, true, "windc1"},
      {"delivery off", bfCanvas, hfWindow, false, nullptr},
  };
  // Never sized, so it stands for a bitmap with no pixels.
  TBitmap Empty;
  // A handle that was real but no longer names a window. IsWindow confirms the destruction before
  // any case uses it.
  const HWND Destroyed = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(Destroyed);
  DestroyWindow(Destroyed);
  ASSERT_FALSE(IsWindow(Destroyed));

  for (const auto& Case : Cases) {
    // A fresh recorder per case restarts names at graphics1 and windc1. Copying Names keeps the
    // canvas and the window named.
    TRecorder Fresh;
    Fresh.Names = Recorder.Names;
    Rec = &Fresh;
    // Reads and onDraw must land in this case's log, not in the fixture's recorder.
    BitmapSource.Log = HandleSource.Log = Sink.Log = &Fresh.Log;
    Sink.Calls = 0;
    TDeliveryScope CaseDelivery(Case.DeliveryOn);

    // Both links are reset each time, so a previous case's link never carries over into an
    // unlinked feed.
    W.Bitmap = TDataLink();
    switch (Case.Bitmap) {
      case bfUnlinked: break;
      case bfCanvas: BitmapSource.Value = TData::FromObject(&Canvas); break;
      case bfNullObject: BitmapSource.Value = TData::FromObject(nullptr); break;
      case bfEmptyBitmap: BitmapSource.Value = TData::FromObject(&Empty); break;
      case bfInteger: BitmapSource.Value = TData::FromInteger(1); break;
    }
    if (Case.Bitmap != bfUnlinked) W.Bitmap = BitmapSource.Link();
    W.Handle = TDataLink();
    switch (Case.Handle) {
      case hfUnlinked: break;
      case hfWindow: HandleSource.Value = TData::FromInteger(Window.AsInteger()); break;
      case hfZero: HandleSource.Value = TData::FromInteger(0); break;
      case hfDestroyedWindow:
        HandleSource.Value = TData::FromInteger(static_cast<int32_t>(reinterpret_cast<intptr_t>(Destroyed)));
        break;
      case hfText: HandleSource.Value = TData::FromString(std::to_string(Window.AsInteger())); break;
    }
    if (Case.Handle != hfUnlinked) W.Handle = HandleSource.Link();

    // Collects the check failures raised during Draw, so the wrong-kind reports can be counted.
    testing_support::TCheckCatcher Catcher;
    Draw();
    // An integer for the bitmap, a text for the window: the wrong kinds are reported, then converted.
    const size_t WrongKinds = (Case.Bitmap == bfInteger ? 1u : 0u) + (Case.Handle == hfText ? 1u : 0u);
    EXPECT_EQ(Catcher.Failures.size(), WrongKinds) << Case.Name;

    // For example, "CreateFromHDC(windc1) -> graphics2" maps graphics2 to windc1. A later
    // "DrawPath(graphics2, pen1, path1)" then sets DrawnOn to windc1.
    std::string DrawnOn;  // the DC of the graphics that DrawPath used
    std::map<std::string, std::string> GraphicsDC;
    for (const std::string& Line : Fresh.Log) {
      char Dc[32], Graphics[32];
      if (std::sscanf(Line.c_str(), "CreateFromHDC(%31[^)]) -> %31s", Dc, Graphics) == 2) GraphicsDC[Graphics] = Dc;
      if (std::sscanf(Line.c_str(), "DrawPath(%31[^,]", Graphics) == 1) DrawnOn = GraphicsDC[Graphics];
    }
    if (Case.TargetDC) {
      EXPECT_EQ(DrawnOn, Case.TargetDC) << Case.Name;
      EXPECT_EQ(Sink.Calls, 1) << Case.Name;
    } else {
      // rfind with position 0 tests a prefix. Each line must start with "read ".
      for (const std::string& Line : Fresh.Log) EXPECT_EQ(Line.rfind("read ", 0), 0u) << Case.Name << ": " << Line;
      EXPECT_EQ(Sink.Calls, 0) << Case.Name;
    }
    EXPECT_TRUE(Fresh.Live.empty()) << Case.Name;
    EXPECT_TRUE(Fresh.Problems.empty()) << Case.Name;
  }
}

// Left, centre and right map to 0, 1 and 2 for both axes. The value 3 makes neither call.
TEST_F(WatermarkDraw, MapsTheAlignmentsToTheStringFormat) {
  const struct {
    uint8_t TextAlign, VAlign;
    const char* Align;      // null: the call is not made, the format keeps its default
    const char* LineAlign;
  } Cases[] = {
      {taLeft, vaCenter, "SetStringFormatAlign(format1, 0)", "SetStringFormatLineAlign(format1, 1)"},
      {taRight, vaTop, "SetStringFormatAlign(format1, 2)", "SetStringFormatLineAlign(format1, 0)"},
      {taCenter, vaBottom, "SetStringFormatAlign(format1, 1)", "SetStringFormatLineAlign(format1, 2)"},
      {3, 3, nullptr, nullptr},
  };
  // BitmapSource.Log still points at the fixture's recorder, so reads do not appear in Fresh.Log.
  // The filter below looks only at SetStringFormat lines anyway.
  W.Bitmap = BitmapSource.Link();
  for (const auto& Case : Cases) {
    TRecorder Fresh;
    Fresh.Names = Recorder.Names;
    Rec = &Fresh;
    W.TextAlign = Case.TextAlign;
    W.VAlign = Case.VAlign;
    Draw();
    TLines Found;
    for (const std::string& Line : Fresh.Log)
      if (Line.rfind("SetStringFormat", 0) == 0) Found.push_back(Line);
    TLines Expected;
    if (Case.Align) Expected.push_back(Case.Align);
    if (Case.LineAlign) Expected.push_back(Case.LineAlign);
    EXPECT_EQ(Found, Expected) << int(Case.TextAlign) << "/" << int(Case.VAlign);
  }
}

// Every case must still fire onDraw once, leak nothing, and release nothing twice.
TEST_F(WatermarkDraw, ReleasesEverythingAndStillFiresOnDrawWhenACreationFails) {
  const struct {
    const char* Call;
    int Occurrence;
    bool Bitmap, Handle;
  } Cases[] = {
      {"CreateFromHDC", 1, true, false},
      {"CreateFromHDC", 1, false, true},
      {"CreateFromHDC", 1, true, true},  // the bitmap's graphics: nothing to delete
      {"CreateFromHDC", 2, true, true},  // the window's graphics
      {"GetWindowDC", 1, false, true},
      {"GetWindowDC", 1, true, true},
      {"CreateFontFamilyFromName", 1, true, false},
      {"CreatePen1", 1, true, false},
      {"CreateSolidFill", 1, false, true},
      {"CreateStringFormat", 1, true, false},
      {"CreatePath", 1, false, true},
      {"every creation", 0, true, true},
  };
  for (const auto& Case : Cases) {
    // For example "CreateFromHDC #2 bitmap window".
    const std::string Name = std::string(Case.Call) + " #" + std::to_string(Case.Occurrence) +
                             (Case.Bitmap ? " bitmap" : "") + (Case.Handle ? " window" : "");
    TRecorder Fresh;
    Fresh.Names = Recorder.Names;
    Fresh.FailCall = Case.Call;
    Fresh.FailOccurrence = Case.Occurrence;
    // "every creation" matches no real call, so only FailAll makes calls fail in that row.
    Fresh.FailAll = Case.Occurrence == 0;
    Rec = &Fresh;
    BitmapSource.Log = HandleSource.Log = Sink.Log = &Fresh.Log;
    Sink.Calls = 0;
    W.Bitmap = Case.Bitmap ? BitmapSource.Link() : TDataLink();
    W.Handle = Case.Handle ? HandleSource.Link() : TDataLink();

    Draw();

    EXPECT_EQ(Sink.Calls, 1) << Name;
    EXPECT_TRUE(Fresh.Live.empty()) << Name << ": " << Fresh.Live.size() << " objects not released";
    for (const std::string& Problem : Fresh.Problems) ADD_FAILURE() << Name << ": " << Problem;
    // Statuses are not examined: the path is still stroked and filled, then onDraw fires and
    // only releases follow.
    size_t FillAt = Fresh.Log.size(), OnDrawAt = Fresh.Log.size();
    // Keeps the last FillPath and the last onDraw line seen.
    for (size_t I = 0; I < Fresh.Log.size(); ++I) {
      if (Fresh.Log[I].rfind("FillPath(", 0) == 0) FillAt = I;
      if (Fresh.Log[I] == "onDraw") OnDrawAt = I;
    }
    // Stops the test if onDraw never appeared, since the order checks below would mean nothing
    // without it.
    ASSERT_LT(OnDrawAt, Fresh.Log.size()) << Name;
    EXPECT_LT(FillAt, OnDrawAt) << Name;
    // DrawPath must come directly before FillPath.
    EXPECT_TRUE(FillAt > 0 && Fresh.Log[FillAt - 1].rfind("DrawPath(", 0) == 0) << Name;
    // After onDraw, only Delete… and ReleaseDC lines may follow.
    for (size_t I = OnDrawAt + 1; I < Fresh.Log.size(); ++I)
      EXPECT_TRUE(Fresh.Log[I].rfind("Delete", 0) == 0 || Fresh.Log[I].rfind("ReleaseDC(", 0) == 0)
          << Name << ": " << Fresh.Log[I];
  }
}

// lumstamp draws through the same core: with the element's transform (pivot origin) and lumtune's
// start values, the calls between making the graphics and releasing it are the element's.
TEST_F(WatermarkDraw, LumstampIssuesTheElementsCallsWithThePivotAtTheOrigin) {
  // These are set to the values the options are expected to carry, so both paths issue identical
  // calls.
  W.PathStyle = 3;
  W.FontSize = 90;
  W.Angle = 0;
  W.PointX = 0;
  W.PointY = 0;
  W.Scale = 1;
  W.FontColor = 0xFFFFFF;
  W.EdgingColor = 0x808080;
  W.AlphaFont = 30;
  W.AlphaEdging = 70;
  W.EdgingSize = 6;
  W.Bitmap = BitmapSource.Link();
  // Unlinked so no "onDraw" line enters the log, since the stamp path has no such event.
  W.onDraw = TEventLink();
  Draw();
  // Also drops the final DeleteGraphics(graphics1): DrawStamp leaves the caller's graphics alone.
  const TLines Element(Recorder.Log.begin() + 2, Recorder.Log.end() - 1);  // past "read Bitmap", CreateFromHDC
  ASSERT_EQ(Element.front(), "SetSmoothingMode(graphics1, 4)");
  ASSERT_EQ(Element.back(), "DeleteFontFamily(family1)");

  TRecorder Stamp;
  Stamp.Names = Recorder.Names;
  Rec = &Stamp;
  // Made through Stamp so it is named graphics1, like the element's graphics, and counts as live.
  GpGraphics* Graphics = static_cast<GpGraphics*>(Stamp.Create("graphics"));
  lumstamp::TStampOptions Options;  // lumtune's start values
  Options.Pivot = TPivot::Origin;
  EXPECT_EQ(lumstamp::DrawStamp(Graphics, 120, 80, Options, "Watermark Text\r\nMultiline"), Gdiplus::Ok);
  EXPECT_EQ(Stamp.Log, Element);
  // Only the graphics made above is still live.
  EXPECT_EQ(Stamp.Live.size(), 1u) << "everything but the caller's graphics released";
}

}  // namespace
