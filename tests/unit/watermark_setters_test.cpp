// The watermark's method points (conversion, acceptance, resize request), its start-up
// callback, ColorToARGB and AnsiToWide.
#include <gtest/gtest.h>

#include <string>

#include "tests/unit/test_support.h"
#include "watermark/umWatermark.h"

using testing_support::TDeliveryScope;
using testing_support::TTestWindow;
using testing_support::TValueSource;

namespace {

using TSetter = void (TUMWatermark::*)(TData&, uint16_t);
using TGetter = double (*)(const TUMWatermark&);

// Each getter returns its field as a double, so one table covers integer, real and colour fields.
// 0xFF00000F converts to double exactly.
double GetFontSize(const TUMWatermark& W) { return W.FontSize; }
double GetAngle(const TUMWatermark& W) { return W.Angle; }
double GetPointX(const TUMWatermark& W) { return W.PointX; }
double GetPointY(const TUMWatermark& W) { return W.PointY; }
double GetEdgingSize(const TUMWatermark& W) { return W.EdgingSize; }
double GetFontColor(const TUMWatermark& W) { return W.FontColor; }
double GetEdgingColor(const TUMWatermark& W) { return W.EdgingColor; }
double GetAlphaFont(const TUMWatermark& W) { return W.AlphaFont; }
double GetAlphaEdging(const TUMWatermark& W) { return W.AlphaEdging; }
double GetTextAlign(const TUMWatermark& W) { return W.TextAlign; }
double GetVAlign(const TUMWatermark& W) { return W.VAlign; }
double GetScale(const TUMWatermark& W) { return W.Scale; }

struct TSetterCase {
  const char* Name;
  TSetter Setter;
  TGetter Stored;
  TData Input;
  double Expected;
};

// The rows show the conversions. Reals round half away from zero (12.5 gives 13, -2.5 gives -3,
// 49.5 gives 50) and 1.2 gives 1. Non-numeric text and objects give 0, and EdgingSize is made
// whole.
const TSetterCase SetterCases[] = {
    {"FontSize integer", &TUMWatermark::doFontSize, &GetFontSize, TData::FromInteger(50), 50},
    {"FontSize text", &TUMWatermark::doFontSize, &GetFontSize, TData::FromString("72"), 72},
    {"FontSize real rounds", &TUMWatermark::doFontSize, &GetFontSize, TData::FromReal(12.5), 13},
    {"FontSize not a number", &TUMWatermark::doFontSize, &GetFontSize, TData::FromString("abc"), 0},
    {"FontSize object", &TUMWatermark::doFontSize, &GetFontSize, TData::FromObject(nullptr), 0},
    {"Angle real", &TUMWatermark::doAngle, &GetAngle, TData::FromReal(45.5), 45.5},
    {"Angle integer", &TUMWatermark::doAngle, &GetAngle, TData::FromInteger(-30), -30},
    {"Angle text", &TUMWatermark::doAngle, &GetAngle, TData::FromString("-12.25"), -12.25},
    {"Angle nothing", &TUMWatermark::doAngle, &GetAngle, TData(), 0},
    {"PointX integer", &TUMWatermark::doPointX, &GetPointX, TData::FromInteger(-100), -100},
    {"PointX negative half", &TUMWatermark::doPointX, &GetPointX, TData::FromReal(-2.5), -3},
    {"PointY text", &TUMWatermark::doPointY, &GetPointY, TData::FromString("200"), 200},
    {"EdgingSize real becomes whole", &TUMWatermark::doEdgingSize, &GetEdgingSize, TData::FromReal(4.6), 5},
    {"EdgingSize text becomes whole", &TUMWatermark::doEdgingSize, &GetEdgingSize, TData::FromString("3.2"), 3},
    {"EdgingSize integer", &TUMWatermark::doEdgingSize, &GetEdgingSize, TData::FromInteger(4), 4},
    {"FontColor", &TUMWatermark::doFontColor, &GetFontColor, TData::FromInteger(0xFFFFFF), 0xFFFFFF},
    {"FontColor system colour", &TUMWatermark::doFontColor, &GetFontColor,
     TData::FromInteger(static_cast<int32_t>(0xFF00000Fu)), 0xFF00000Fu},
    {"EdgingColor", &TUMWatermark::doEdgingColor, &GetEdgingColor, TData::FromInteger(0x808080), 0x808080},
    {"AlphaFont", &TUMWatermark::doAlphaFont, &GetAlphaFont, TData::FromInteger(30), 30},
    {"AlphaFont beyond 255 kept", &TUMWatermark::doAlphaFont, &GetAlphaFont, TData::FromInteger(256), 256},
    {"AlphaEdging real", &TUMWatermark::doAlphaEdging, &GetAlphaEdging, TData::FromReal(49.5), 50},
    {"TextAlign 0", &TUMWatermark::doTextAlign, &GetTextAlign, TData::FromInteger(0), 0},
    {"TextAlign 1", &TUMWatermark::doTextAlign, &GetTextAlign, TData::FromInteger(1), 1},
    {"TextAlign 2 as text", &TUMWatermark::doTextAlign, &GetTextAlign, TData::FromString("2"), 2},
    {"VAlign 0", &TUMWatermark::doVAlign, &GetVAlign, TData::FromInteger(0), 0},
    {"VAlign 1 as real", &TUMWatermark::doVAlign, &GetVAlign, TData::FromReal(1.2), 1},
    {"VAlign 2", &TUMWatermark::doVAlign, &GetVAlign, TData::FromInteger(2), 2},
    {"Scale real", &TUMWatermark::doScale, &GetScale, TData::FromReal(1.5), 1.5},
    {"Scale integer", &TUMWatermark::doScale, &GetScale, TData::FromInteger(2), 2},
    {"Scale text", &TUMWatermark::doScale, &GetScale, TData::FromString("0.5"), 0.5},
};

// Stores a value different from the expected one first, so that storing is visible.
void Seed(TUMWatermark& W, const TSetterCase& Case) {
  // An expected 1 is seeded with 0, anything else with 1. For "FontSize not a number" the seed is
  // 1, so storing 0 is visible. The seed goes through the setter itself, with index 0.
  TData Seed = TData::FromInteger(Case.Expected == 1 ? 0 : 1);
  (W.*Case.Setter)(Seed, 0);
}

// Index 7 shows the index does not matter. With Handle unlinked, no resize request can be sent.
TEST(WatermarkSetters, StoreTheConvertedValueWithHandleUnlinked) {
  TDeliveryScope Delivery(true);
  for (const TSetterCase& Case : SetterCases) {
    TUMWatermark W;
    Seed(W, Case);
    TData Input = Case.Input;
    (W.*Case.Setter)(Input, 7);
    EXPECT_DOUBLE_EQ(Case.Stored(W), Case.Expected) << Case.Name;
  }
}

// Seeding also sends a WM_SIZE, so the counter is reset after Seed. Presetting the parameters to
// 99 makes the zero lParam of the expected message observable.
TEST(WatermarkSetters, StoreTheValueThenSendTheLinkedWindowOneResizeRequest) {
  TDeliveryScope Delivery(true);
  TTestWindow Window;
  TValueSource HandleSource;
  HandleSource.Value = TData::FromInteger(Window.AsInteger());
  for (const TSetterCase& Case : SetterCases) {
    TUMWatermark W;
    W.Handle = HandleSource.Link();
    Seed(W, Case);
    Window.SizeMessages = 0;
    Window.LastSizeWParam = Window.LastSizeLParam = 99;
    TData Input = Case.Input;
    (W.*Case.Setter)(Input, 7);
    EXPECT_DOUBLE_EQ(Case.Stored(W), Case.Expected) << Case.Name;
    EXPECT_EQ(Window.SizeMessages, 1) << Case.Name;
    EXPECT_EQ(Window.LastSizeWParam, static_cast<WPARAM>(SIZE_RESTORED)) << Case.Name;
    EXPECT_EQ(Window.LastSizeLParam, 0) << Case.Name;
  }
}

struct TRejectCase {
  const char* Name;
  TSetter Setter;
  TGetter Stored;
  TData Input;
};

// Both fields start at value 1 and must still be 1 afterwards. 256 and 257 are rejected rather
// than cut to a byte, and 2.6 is rejected rather than rounded.
TEST(WatermarkSetters, AlignmentsOutsideZeroToTwoAreIgnoredCompletely) {
  const TRejectCase Cases[] = {
      {"TextAlign -1", &TUMWatermark::doTextAlign, &GetTextAlign, TData::FromInteger(-1)},
      {"TextAlign 3", &TUMWatermark::doTextAlign, &GetTextAlign, TData::FromInteger(3)},
      {"TextAlign 256", &TUMWatermark::doTextAlign, &GetTextAlign, TData::FromInteger(256)},
      {"TextAlign 2.6", &TUMWatermark::doTextAlign, &GetTextAlign, TData::FromReal(2.6)},
      {"VAlign -1", &TUMWatermark::doVAlign, &GetVAlign, TData::FromInteger(-1)},
      {"VAlign 3", &TUMWatermark::doVAlign, &GetVAlign, TData::FromString("3")},
      {"VAlign 257", &TUMWatermark::doVAlign, &GetVAlign, TData::FromInteger(257)},
  };
  TDeliveryScope Delivery(true);
  TTestWindow Window;
  TValueSource HandleSource;
  HandleSource.Value = TData::FromInteger(Window.AsInteger());
  for (const TRejectCase& Case : Cases) {
    TUMWatermark W;
    W.Handle = HandleSource.Link();
    W.TextAlign = taRight;
    W.VAlign = vaTop;
    Window.SizeMessages = 0;
    TData Input = Case.Input;
    (W.*Case.Setter)(Input, 0);
    EXPECT_EQ(Case.Stored(W), 1) << Case.Name;
    EXPECT_EQ(Window.SizeMessages, 0) << Case.Name;
  }
  // Zero reads across all cases: a rejected value stops before the handle is read.
  EXPECT_EQ(HandleSource.Reads, 0);
}

// The value given to doDraw is neither stored into FontSize nor followed by a WM_SIZE.
TEST(WatermarkSetters, DoDrawStoresNothingAndSendsNoResizeRequest) {
  TDeliveryScope Delivery(true);
  TTestWindow Window;
  TValueSource HandleSource;
  HandleSource.Value = TData::FromInteger(Window.AsInteger());
  TUMWatermark W;
  W.Handle = HandleSource.Link();
  TData Input = TData::FromInteger(5);
  W.doDraw(Input, 1);
  EXPECT_EQ(Window.SizeMessages, 0);
  EXPECT_EQ(W.FontSize, 0);
}

TEST(Watermark, ANewElementIsZeroEmptyAndUnlinked) {
  const TUMWatermark W;
  EXPECT_EQ(W.PathStyle, 0);
  EXPECT_FALSE(W.Bitmap.Linked());
  EXPECT_FALSE(W.Handle.Linked());
  EXPECT_FALSE(W.onDraw.Linked());
  EXPECT_TRUE(W.Font.Name.empty());
  EXPECT_TRUE(W.Text.empty());
  EXPECT_EQ(W.TextAlign, taLeft);
  EXPECT_EQ(W.VAlign, vaCenter);
  EXPECT_EQ(W.FontSize, 0);
  EXPECT_EQ(W.Angle, 0.0);
  EXPECT_EQ(W.PointX, 0);
  EXPECT_EQ(W.PointY, 0);
  EXPECT_EQ(W.AlphaFont, 0);
  EXPECT_EQ(W.AlphaEdging, 0);
  EXPECT_EQ(W.Scale, 0.0);
  EXPECT_EQ(W.FontColor, 0u);
  EXPECT_EQ(W.EdgingColor, 0u);
  EXPECT_EQ(W.EdgingSize, 0.0);
}

// Running the list first clears entries left by earlier tests. Each new element then adds exactly
// one entry, and running it sets PathStyle from the low four style bits, so 0xF1 gives 1 and 0x0F
// gives 15.
TEST(Watermark, UpdatePathStyleRunsFromTheStartupListWithTheStyleBits) {
  const struct {
    uint8_t Style;
    int32_t Expected;
  } Cases[] = {{0, 0}, {fsBold, 1}, {fsItalic, 2}, {fsBold | fsItalic, 3},
               {fsUnderline, 4}, {fsStrikeOut, 8}, {0x0F, 15}, {0xF1, 1}};
  elements::RunStartupList();  // leave only this test's entries
  for (const auto& Case : Cases) {
    TUMWatermark W;
    W.Font.Style = Case.Style;
    W.PathStyle = 99;
    EXPECT_EQ(elements::StartupListSize(), 1u);
    elements::RunStartupList();
    EXPECT_EQ(W.PathStyle, Case.Expected) << int(Case.Style);
    EXPECT_EQ(elements::StartupListSize(), 0u);
  }
}

// Gone's entry leaves with it. The style is read when the list runs, not at construction, since it
// is set after Kept is built.
TEST(Watermark, ADestroyedElementLeavesTheStartupList) {
  elements::RunStartupList();
  TUMWatermark Kept;
  { TUMWatermark Gone; }
  EXPECT_EQ(elements::StartupListSize(), 1u);
  Kept.Font.Style = fsItalic;
  elements::RunStartupList();
  EXPECT_EQ(Kept.PathStyle, 2);
}

// Alpha takes the low 8 bits (256 gives 0, -1 gives 0xFF) and goes to the top byte. The colour's
// low and third bytes swap places, so 0x123456 becomes 0x563412.
TEST(Watermark, ColorToARGBPutsAlphaRedGreenBlueInGdiplusOrder) {
  const struct {
    uint32_t Color;
    int32_t Alpha;
    uint32_t Expected;
  } Cases[] = {
      {0xFFFFFF, 30, 0x1EFFFFFFu},   // white fill of the programs
      {0x808080, 50, 0x32808080u},   // grey outline of the programs
      {0x0000FF, 255, 0xFFFF0000u},  // red is the colour's low byte
      {0x00FF00, 0, 0x0000FF00u},
      {0xFF0000, 255, 0xFF0000FFu},  // blue is its third byte
      {0x123456, 256, 0x00563412u},  // only the alpha's low 8 bits
      {0xFF00000F, 255, 0xFF0F0000u},  // a system colour's top byte is ignored, no lookup
      {0x80C0DCC0, -1, 0xFFC0DCC0u},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(ColorToARGB(Case.Color, Case.Alpha), Case.Expected)
        << std::hex << Case.Color << " alpha " << std::dec << Case.Alpha;
}

TEST(Watermark, AnsiToWideKeepsTextAndLineBreaks) {
  EXPECT_EQ(AnsiToWide(""), L"");
  EXPECT_EQ(AnsiToWide("Watermark Text"), L"Watermark Text");
  const std::wstring TwoLines = AnsiToWide("Watermark Text\r\nMultiline");
  EXPECT_EQ(TwoLines, L"Watermark Text\r\nMultiline");
  // 25 is 14 for "Watermark Text", 2 for CR LF and 9 for "Multiline".
  EXPECT_EQ(TwoLines.size(), 25u);  // no terminator inside the string
}

// Restores the calling thread's locale (and with it CP_THREAD_ACP) after a test.
class TThreadLocaleScope {
 public:
  // Remembers the thread locale at construction so the destructor can put it back after tests that
  // change it.
  TThreadLocaleScope() : Previous_(GetThreadLocale()) {}
  ~TThreadLocaleScope() { SetThreadLocale(Previous_); }

 private:
  LCID Previous_;
};

TEST(Watermark, AnsiToWideUsesTheThreadsCodePage) {
  // The same two bytes mean different letters under different thread code pages.
  const struct {
    LANGID Language;
    const wchar_t* Expected;
  } Cases[] = {
      {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), L"\u00E9\u00FC"},  // 1252
      {MAKELANGID(LANG_RUSSIAN, SUBLANG_RUSSIAN_RUSSIA), L"\u0439\u044C"},  // 1251
      {MAKELANGID(LANG_GREEK, SUBLANG_GREEK_GREECE), L"\u03B9\u03CC"},  // 1253
  };
  TThreadLocaleScope Restore;
  for (const auto& Case : Cases) {
    // ASSERT stops the test if a locale cannot be set, rather than comparing under the wrong code
    // page.
    ASSERT_TRUE(SetThreadLocale(MAKELCID(Case.Language, SORT_DEFAULT)));
    EXPECT_EQ(AnsiToWide("\xE9\xFC"), Case.Expected) << Case.Language;
  }
}

}  // namespace
