// The drawing core seen through a recording drawing layer: the call sequence for both pivots,
// the first failing status, and the release of everything it made even when steps fail; and where
// a logo and the text go as one block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "watermark/DrawApi.h"
#include "watermark/WatermarkCore.h"

using namespace watermark;

namespace {

// Stands in for the drawing layer. Log keeps each call in order; Live holds the handles made and
// not yet released; FailCall names the one call answered with FailStatus.
struct TCoreRecorder {
  std::vector<std::string> Log;
  std::set<const void*> Live;
  std::string FailCall;  // this call answers FailStatus
  GpStatus FailStatus = gdip::Ok;
  // Each made object is the address of its own byte in Slots, so handles are distinct; Next moves
  // on per object, and a fresh recorder is used per case.
  char Slots[16] = {};
  int Next = 0;

  // Call is the bare name compared with FailCall; Entry is what is logged, with the arguments.
  GpStatus Answer(const std::string& Call, const std::string& Entry) {
    Log.push_back(Entry);
    return Call == FailCall ? FailStatus : gdip::Ok;
  }
  template <class T>
  GpStatus Make(const std::string& Call, T** Out) {
    // A failing make logs "<Call> fails" and leaves *Out untouched. Call carries the arguments for
    // pen and brush (as in "CreatePen1 46808080 6"), so only calls named without arguments can be
    // failed by name alone.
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
    // erase returns 1 only for a live handle, so releasing twice, or releasing something never
    // made, fails the test.
    EXPECT_EQ(Live.erase(Object), 1u) << Call << " of an object not made or already released";
    return gdip::Ok;
  }
};

// The entries of CoreRecordingApi capture nothing and so can be plain function pointers; they
// reach the current recorder through this pointer, which SetUp sets and the loops repoint.
TCoreRecorder* Rec = nullptr;

// Integer and enum arguments become doubles when passed, so "%g" prints them as plain numbers,
// e.g. a length of -1 as "-1".
std::string F(const char* Pattern, double A, double B = 0, double C = 0) {
  char Buffer[128];
  std::snprintf(Buffer, sizeof Buffer, Pattern, A, B, C);
  return Buffer;
}

// Eight lowercase hex digits, e.g. 0x1EFFFFFF gives "1effffff".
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
      // Characters below 0x80 are copied and others become '?'; the "\r\n" of the text is kept as
      // is, as the expected entry shows.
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
  // Saves the drawing layer in place and installs the recording one; TearDown puts the saved layer
  // back.
  void SetUp() override {
    Rec = &Recorder;
    Previous = SetDrawApi(&CoreRecordingApi);
    Look.FontFamily = u"Lato Black";
    Look.Style = 3;
    // These reach the log as "SetStringFormatAlign 1" and "SetStringFormatLineAlign 2".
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
  // The hook's context is the log itself, so "after fill" marks where the hook runs among the
  // calls.
  GpStatus Draw() {
    return DrawWatermarkPath(Graphics, gdip::GpRect(0, 0, 640, 480), Look, u"Top\r\nLine",
                             [](void* Log) { static_cast<std::vector<std::string>*>(Log)->push_back("after fill"); },
                             &Rec->Log);
  }

  TCoreRecorder Recorder;
  const TDrawApi* Previous = nullptr;
  // Only an address to pass along: every recording entry ignores its GpGraphics argument.
  GpGraphics* Graphics = reinterpret_cast<GpGraphics*>(&Recorder);
  TWatermarkLook Look;
};

TEST_F(WatermarkCore, IssuesTheCallsInOrderWithEachPivotsTransform) {
  using TLines = std::vector<std::string>;
  // Scale 2 and the point -100, 25.5 come from Look; the trailing 0 is the matrix order of every
  // transform call.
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
  // A fresh recorder per case, so Slots, Log and Live start empty; Live empty afterwards shows
  // every made object was released.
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
  // One call fails per case, from the first object made down to the last drawing step.
  for (const auto& Case : Cases) {
    TCoreRecorder Fresh;
    Fresh.FailCall = Case.Call;
    Fresh.FailStatus = Case.Status;
    Rec = &Fresh;
    EXPECT_EQ(Draw(), Case.Status) << Case.Call;
    // Even when a make failed and nothing was made for it, no release of it may come, or Release's
    // check fails.
    EXPECT_TRUE(Fresh.Live.empty()) << Case.Call;
    // Every step still ran: the fill and the after-fill hook came, releases last.
    ASSERT_GE(Fresh.Log.size(), 3u);
    EXPECT_NE(std::find(Fresh.Log.begin(), Fresh.Log.end(), "FillPath"), Fresh.Log.end()) << Case.Call;
    EXPECT_NE(std::find(Fresh.Log.begin(), Fresh.Log.end(), "after fill"), Fresh.Log.end()) << Case.Call;
  }
}

}  // namespace

namespace {

// The text's glyphs laid out alone in a 640 x 480 rectangle, and a 60 x 30 logo with a gap of 8.
struct TBlockCase {
  // Alignment codes: taLeft, taCenter, taRight across; vaTop, vaCenter, vaBottom down.
  uint8_t Align, VAlign;
};
constexpr TBlockCase EveryAlignment[] = {
    {taLeft, vaTop},    {taCenter, vaTop},    {taRight, vaTop},    {taLeft, vaCenter}, {taCenter, vaCenter},
    {taRight, vaCenter}, {taLeft, vaBottom}, {taCenter, vaBottom}, {taRight, vaBottom},
};

// Only the alignment and the logo's size and gap are set; everything else keeps TWatermarkLook's
// defaults.
TWatermarkLook LookWithLogo(uint8_t Align, uint8_t VAlign, float Width, float Height, float Gap) {
  TWatermarkLook Look;
  Look.TextAlign = Align;
  Look.VAlign = VAlign;
  Look.Logo.Width = Width;
  Look.Logo.Height = Height;
  Look.Logo.Gap = Gap;
  return Look;
}

gdip::GpRectF Rect(float X, float Y, float Width, float Height) {
  gdip::GpRectF R;
  R.X = X, R.Y = Y, R.Width = Width, R.Height = Height;
  return R;
}

}  // namespace

// The logo above the text, the gap between, aligned over it by --align; the block where the text
// alone was: across the text stays, down its glyphs' top, centre or bottom are the block's; the
// logo on whole units. A text narrower and one wider than the logo.
TEST(WatermarkBlock, PutsTheLogoAboveTheTextAlignedAsTheTextAloneWas) {
  const gdip::GpRect Layout(0, 0, 640, 480);
  // The first text is 40.5 wide, narrower than the 60-wide logo; the second, 300 wide, is wider.
  for (const gdip::GpRectF& Text : {Rect(300.25f, 200.5f, 40.5f, 21.75f), Rect(150.5f, 40.25f, 300, 61.5f)}) {
    for (const TBlockCase& Case : EveryAlignment) {
      SCOPED_TRACE("align " + std::to_string(Case.Align) + ", valign " + std::to_string(Case.VAlign) +
                   ", text width " + std::to_string(Text.Width));
      const TWatermarkLook Look = LookWithLogo(Case.Align, Case.VAlign, 60, 30, 8);
      const TBlockPlacement Block = PlaceBlock(Layout, Text, Look);
      const gdip::GpRectF& Logo = Block.Logo;
      EXPECT_EQ(Logo.Width, 60);
      EXPECT_EQ(Logo.Height, 30);
      // The logo lies on whole units, which is why the alignment checks below allow half a unit.
      EXPECT_EQ(Logo.X, std::floor(Logo.X));
      EXPECT_EQ(Logo.Y, std::floor(Logo.Y));
      // Above the moved text, the gap between.
      const float TextTop = Text.Y + Block.TextDy, TextBottom = TextTop + Text.Height;
      // The logo's bottom plus the gap of 8 meets the moved text's top.
      EXPECT_FLOAT_EQ(Logo.Y + Logo.Height + 8, TextTop);
      // Over the text by --align.
      const float Edge[] = {Logo.X - Text.X, (Logo.X + 30) - (Text.X + Text.Width / 2),
                            (Logo.X + 60) - (Text.X + Text.Width)};
      EXPECT_LE(std::fabs(Edge[Case.Align == taLeft ? 0 : Case.Align == taCenter ? 1 : 2]), 0.5f);
      // The block's top, centre or bottom where the text's glyphs were alone.
      const float Where[] = {Logo.Y - Text.Y, (Logo.Y + TextBottom) / 2 - (Text.Y + Text.Height / 2),
                              TextBottom - (Text.Y + Text.Height)};
      EXPECT_LE(std::fabs(Where[Case.VAlign == vaTop ? 0 : Case.VAlign == vaCenter ? 1 : 2]), 0.5f);
    }
  }
}

// Without a text the logo alone is aligned in the layout rectangle; alignment codes the string
// format does not know leave it at the near edges, as they leave a text.
TEST(WatermarkBlock, AlignsALogoAloneInTheLayoutRectangle) {
  // The layout is offset by 10, 20. Centre: 10 + (640 - 60) / 2 = 300; right: 10 + 640 - 60 = 590;
  // down: 20 + (480 - 30) / 2 = 245 and 20 + 480 - 30 = 470.
  const gdip::GpRect Layout(10, 20, 640, 480);
  const struct {
    uint8_t Align, VAlign;
    float X, Y;
  } Cases[] = {
      {taLeft, vaTop, 10, 20},        {taCenter, vaTop, 300, 20},     {taRight, vaTop, 590, 20},
      {taLeft, vaCenter, 10, 245},    {taCenter, vaCenter, 300, 245}, {taRight, vaCenter, 590, 245},
      {taLeft, vaBottom, 10, 470},    {taCenter, vaBottom, 300, 470}, {taRight, vaBottom, 590, 470},
      {7, 9, 10, 20},
  };
  for (const auto& Case : Cases) {
    // An empty rectangle stands for no text; the text is then not moved.
    const TBlockPlacement Block = PlaceBlock(Layout, gdip::GpRectF(), LookWithLogo(Case.Align, Case.VAlign, 60, 30, 8));
    EXPECT_EQ(std::vector<float>({Block.Logo.X, Block.Logo.Y, Block.Logo.Width, Block.Logo.Height}),
              std::vector<float>({Case.X, Case.Y, 60, 30}))
        << int(Case.Align) << " " << int(Case.VAlign);
    EXPECT_EQ(Block.TextDy, 0);
  }
  // Half a unit of room rounds onto a whole unit.
  const TBlockPlacement Odd = PlaceBlock(gdip::GpRect(0, 0, 101, 51), gdip::GpRectF(), LookWithLogo(taCenter, vaCenter, 60, 30, 0));
  EXPECT_EQ(Odd.Logo.X, 21);
  EXPECT_EQ(Odd.Logo.Y, 11);
}

// A logo without a text adds no text to the path and strokes and fills none; everything made is
// still released. The drawing layer sees the same calls otherwise.
TEST_F(WatermarkCore, ALogoAloneDrawsNoText) {
  Look.Logo.Width = 60;
  Look.Logo.Height = 30;
  // A null text and an empty one are both expected to count as no text.
  for (const gdip::GpChar* Text : {static_cast<const gdip::GpChar*>(nullptr), u""}) {
    TCoreRecorder Fresh;
    Rec = &Fresh;
    EXPECT_EQ(DrawWatermarkPath(Graphics, gdip::GpRect(0, 0, 640, 480), Look, Text), gdip::Ok);
    for (const char* Call : {"DrawPath", "FillPath"})
      EXPECT_EQ(std::find(Fresh.Log.begin(), Fresh.Log.end(), Call), Fresh.Log.end()) << Call;
    EXPECT_EQ(std::count_if(Fresh.Log.begin(), Fresh.Log.end(),
                            [](const std::string& Entry) { return Entry.rfind("AddPathStringI", 0) == 0; }),
              0);
    // The transform is still set up for a logo alone.
    EXPECT_NE(std::find(Fresh.Log.begin(), Fresh.Log.end(), "Scale 2 2 0"), Fresh.Log.end());
    EXPECT_TRUE(Fresh.Live.empty());
  }
}
