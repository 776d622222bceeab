// The drawing core seen through a recording drawing layer: the call sequence for both pivots,
// the first failing status, and the release of everything it made even when steps fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "watermark/DrawApi.h"
#include "watermark/WatermarkCore.h"

using namespace watermark;

namespace {

struct TCoreRecorder {
  std::vector<std::string> Log;
  std::set<const void*> Live;
  std::string FailCall;  // this call answers FailStatus
  GpStatus FailStatus = gdip::Ok;
  char Slots[16] = {};
  int Next = 0;

  GpStatus Answer(const std::string& Call, const std::string& Entry) {
    Log.push_back(Entry);
    return Call == FailCall ? FailStatus : gdip::Ok;
  }
  template <class T>
  GpStatus Make(const std::string& Call, T** Out) {
    if (Call == FailCall) {
      Log.push_back(Call + " fails");
      return FailStatus;
    }
    *Out = reinterpret_cast<T*>(&Slots[Next++]);
    Live.insert(*Out);
    Log.push_back(Call);
    return gdip::Ok;
  }
  GpStatus Release(const std::string& Call, const void* Object) {
    Log.push_back(Call);
    EXPECT_EQ(Live.erase(Object), 1u) << Call << " of an object not made or already released";
    return gdip::Ok;
  }
};

TCoreRecorder* Rec = nullptr;

std::string F(const char* Pattern, double A, double B = 0, double C = 0) {
  char Buffer[128];
  std::snprintf(Buffer, sizeof Buffer, Pattern, A, B, C);
  return Buffer;
}

std::string Hex(uint32_t Value) {
  char Buffer[16];
  std::snprintf(Buffer, sizeof Buffer, "%08x", static_cast<unsigned>(Value));
  return Buffer;
}

const TDrawApi CoreRecordingApi = {
    [](gdip::GpDC, GpGraphics**) -> GpStatus { return gdip::GenericError; },
    [](GpGraphics*, SmoothingMode M) { return Rec->Answer("SetSmoothingMode", F("SetSmoothingMode %g", M)); },
    [](const gdip::GpChar*, GpFontCollection*, GpFontFamily** Out) { return Rec->Make("CreateFontFamilyFromName", Out); },
    [](ARGB C, REAL W, GpUnit, GpPen** Out) { return Rec->Make("CreatePen1 " + Hex(C) + F(" %g", W), Out); },
    [](ARGB C, GpSolidFill** Out) { return Rec->Make("CreateSolidFill " + Hex(C), Out); },
    [](gdip::INT, gdip::GpLangId, GpStringFormat** Out) { return Rec->Make("CreateStringFormat", Out); },
    [](GpStringFormat*, StringAlignment A) { return Rec->Answer("SetStringFormatAlign", F("SetStringFormatAlign %g", A)); },
    [](GpStringFormat*, StringAlignment A) { return Rec->Answer("SetStringFormatLineAlign", F("SetStringFormatLineAlign %g", A)); },
    [](GpGraphics*, REAL X, REAL Y, GpMatrixOrder O) { return Rec->Answer("Scale", F("Scale %g %g %g", X, Y, O)); },
    [](GpGraphics*, REAL X, REAL Y, GpMatrixOrder O) { return Rec->Answer("Translate", F("Translate %g %g %g", X, Y, O)); },
    [](GpGraphics*, REAL A, GpMatrixOrder O) { return Rec->Answer("Rotate", F("Rotate %g %g", A, O)); },
    [](GpFillMode, GpPath** Out) { return Rec->Make("CreatePath", Out); },
    [](GpPath*) { return Rec->Answer("StartPathFigure", "StartPathFigure"); },
    [](GpPath*, const gdip::GpChar* Text, gdip::INT Length, const GpFontFamily*, gdip::INT Style, REAL Em,
       const gdip::GpRect* R, const GpStringFormat*) {
      std::string Entry = F("AddPathStringI %g style %g em %g", Length, Style, Em) +
                          F(" rect %g %g", R->X, R->Y) + F(" %g %g \"", R->Width, R->Height);
      for (; *Text; ++Text) Entry += *Text < 0x80 ? static_cast<char>(*Text) : '?';
      return Rec->Answer("AddPathStringI", Entry + "\"");
    },
    [](GpPath*) { return Rec->Answer("ClosePathFigure", "ClosePathFigure"); },
    [](GpGraphics*, GpPen*, GpPath*) { return Rec->Answer("DrawPath", "DrawPath"); },
    [](GpGraphics*, GpBrush*, GpPath*) { return Rec->Answer("FillPath", "FillPath"); },
    [](GpStringFormat* O) { return Rec->Release("DeleteStringFormat", O); },
    [](GpPen* O) { return Rec->Release("DeletePen", O); },
    [](GpPath* O) { return Rec->Release("DeletePath", O); },
    [](GpBrush* O) { return Rec->Release("DeleteBrush", O); },
    [](GpFontFamily* O) { return Rec->Release("DeleteFontFamily", O); },
    [](GpGraphics*) { return Rec->Answer("DeleteGraphics", "DeleteGraphics"); },
};

class WatermarkCore : public ::testing::Test {
 protected:
  void SetUp() override {
    Rec = &Recorder;
    Previous = SetDrawApi(&CoreRecordingApi);
    Look.FontFamily = u"Lato Black";
    Look.Style = 3;
    Look.TextAlign = taCenter;
    Look.VAlign = vaBottom;
    Look.EmSize = 90;
    Look.Angle = 30;
    Look.PointX = -100;
    Look.PointY = 25.5f;
    Look.Scale = 2;
    Look.FillArgb = 0x1EFFFFFF;
    Look.OutlineArgb = 0x46808080;
    Look.OutlineWidth = 6;
  }
  void TearDown() override {
    SetDrawApi(Previous);
    Rec = nullptr;
  }
  GpStatus Draw() {
    return DrawWatermarkPath(Graphics, gdip::GpRect(0, 0, 640, 480), Look, u"Top\r\nLine",
                             [](void* Log) { static_cast<std::vector<std::string>*>(Log)->push_back("after fill"); },
                             &Rec->Log);
  }

  TCoreRecorder Recorder;
  const TDrawApi* Previous = nullptr;
  GpGraphics* Graphics = reinterpret_cast<GpGraphics*>(&Recorder);
  TWatermarkLook Look;
};

TEST_F(WatermarkCore, IssuesTheCallsInOrderWithEachPivotsTransform) {
  using TLines = std::vector<std::string>;
  const TLines Before = {"SetSmoothingMode 4", "CreateFontFamilyFromName", "CreatePen1 46808080 6",
                         "CreateSolidFill 1effffff", "CreateStringFormat", "SetStringFormatAlign 1",
                         "SetStringFormatLineAlign 2", "Scale 2 2 0", "Translate -100 25.5 0"};
  const TLines After = {"CreatePath", "StartPathFigure",
                        "AddPathStringI -1 style 3 em 90 rect 0 0 640 480 \"Top\r\nLine\"",
                        "ClosePathFigure", "DrawPath", "FillPath", "after fill", "DeleteStringFormat",
                        "DeletePen", "DeletePath", "DeleteBrush", "DeleteFontFamily"};
  const struct {
    TPivot Pivot;
    TLines Turn;
  } Cases[] = {
      {TPivot::Origin, {"Rotate 30 0"}},
      {TPivot::Center, {"Translate 320 240 0", "Rotate 30 0", "Translate -320 -240 0"}},
  };
  for (const auto& Case : Cases) {
    TCoreRecorder Fresh;
    Rec = &Fresh;
    Look.Pivot = Case.Pivot;
    EXPECT_EQ(DrawWatermarkPath(Graphics, gdip::GpRect(0, 0, 640, 480), Look, u"Top\r\nLine",
                                [](void* Log) { static_cast<TLines*>(Log)->push_back("after fill"); },
                                &Fresh.Log),
              gdip::Ok);
    TLines Expected = Before;
    Expected.insert(Expected.end(), Case.Turn.begin(), Case.Turn.end());
    Expected.insert(Expected.end(), After.begin(), After.end());
    EXPECT_EQ(Fresh.Log, Expected) << (Case.Pivot == TPivot::Center ? "center" : "origin");
    EXPECT_TRUE(Fresh.Live.empty());
  }
}

TEST_F(WatermarkCore, ReturnsTheFirstFailingStatusAndStillReleasesEverything) {
  const struct {
    const char* Call;
    GpStatus Status;
  } Cases[] = {
      {"CreateFontFamilyFromName", gdip::FontFamilyNotFound},
      {"SetSmoothingMode", gdip::InvalidParameter},
      {"CreateStringFormat", gdip::OutOfMemory},
      {"AddPathStringI", gdip::InvalidParameter},
      {"FillPath", gdip::GenericError},
  };
  for (const auto& Case : Cases) {
    TCoreRecorder Fresh;
    Fresh.FailCall = Case.Call;
    Fresh.FailStatus = Case.Status;
    Rec = &Fresh;
    EXPECT_EQ(Draw(), Case.Status) << Case.Call;
    EXPECT_TRUE(Fresh.Live.empty()) << Case.Call;
    // Every step still ran: the fill and the after-fill hook came, releases last.
    ASSERT_GE(Fresh.Log.size(), 3u);
    EXPECT_NE(std::find(Fresh.Log.begin(), Fresh.Log.end(), "FillPath"), Fresh.Log.end()) << Case.Call;
    EXPECT_NE(std::find(Fresh.Log.begin(), Fresh.Log.end(), "after fill"), Fresh.Log.end()) << Case.Call;
  }
}

}  // namespace
