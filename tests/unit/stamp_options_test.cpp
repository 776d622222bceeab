// The lumstamp options lumtune copies: their text, their quoting, and that the Windows
// command-line parser and lumstamp's own parser give back exactly the values they were made from.
#include <gtest/gtest.h>
#include <windows.h>
// CommandLineToArgvW, the parser of the Windows command line.
#include <shellapi.h>

#include <string>
#include <vector>

#include "elements/FontRec.h"
#include "lumstamp/Options.h"
#include "lumstamp/Text.h"
#include "lumtune/StampOptions.h"
#include "watermark/WatermarkSettings.h"
#include "watermark/umWatermark.h"

namespace {

// lumtune's start values on its 858 x 614 window.
TStampSettings StartSettings() {
  TStampSettings S;
  static_cast<watermark::TWatermarkValues<std::wstring>&>(S) =
      watermark::StartSettings.WithStrings<std::wstring>([](const char* Text) { return AnsiToWide(Text); });
  S.CanvasWidth = 858;
  S.CanvasHeight = 614;
  return S;
}

TEST(StampOptions, ListsEveryOptionInOrderForTheCurrentValues) {
  TStampSettings Moved = StartSettings();
  Moved.FontStyle = 0;
  Moved.FontSize = 21;
  Moved.Angle = 360;
  Moved.PointX = -1000;
  Moved.PointY = 35;
  Moved.Scale = 99 * 0.01;
  Moved.EdgingSize = 1;
  Moved.CanvasWidth = 908;
  Moved.CanvasHeight = 708;
  Moved.FontColor = 0xC0DCC0;    // MoneyGreen
  Moved.EdgingColor = 0x3C2B1A;  // red 1A, green 2B, blue 3C: in no list
  Moved.AlphaFont = 255;
  Moved.AlphaEdging = 0;
  Moved.TextAlign = taRight;
  Moved.VAlign = vaBottom;
  TStampSettings Marked = StartSettings();
  Marked.FontStyle = fsUnderline | fsStrikeOut;
  Marked.Scale = 0;
  Marked.TextAlign = taLeft;
  Marked.VAlign = vaTop;
  Marked.FontColor = 0xF0F0F0;  // a system colour as the list resolves it: no fixed name
  Marked.EdgingColor = 0x1FFFFFFF;  // "None": drawn with its low bytes, white
  const struct {
    TStampSettings Settings;
    const wchar_t* Expected;
  } Cases[] = {
      {StartSettings(),
       L"--text \"Watermark Text\\nMultiline\" --font \"Arial Black\" --style \"bold,italic\" --size 90 --angle 0 "
       L"--x 0 --y 0 --scale 1 --edge-size 6 --pivot origin --canvas 858x614 --color White --edge-color Gray "
       L"--alpha 30 --edge-alpha 70 --align center --valign center"},
      {Moved,
       L"--text \"Watermark Text\\nMultiline\" --font \"Arial Black\" --style regular --size 21 --angle 360 "
       L"--x -1000 --y 35 --scale 0.99 --edge-size 1 --pivot origin --canvas 908x708 --color MoneyGreen "
       L"--edge-color \"#1A2B3C\" --alpha 255 --edge-alpha 0 --align right --valign bottom"},
      {Marked,
       L"--text \"Watermark Text\\nMultiline\" --font \"Arial Black\" --style \"underline,strikeout\" --size 90 "
       L"--angle 0 --x 0 --y 0 --scale 0 --edge-size 6 --pivot origin --canvas 858x614 --color \"#F0F0F0\" "
       L"--edge-color White --alpha 30 --edge-alpha 70 --align left --valign top"},
  };
  for (const auto& Case : Cases) EXPECT_EQ(StampOptions(Case.Settings), Case.Expected);
}

TEST(StampOptions, TextTakesLumstampsEscapesOnlyWhereNeeded) {
  const struct {
    const wchar_t* Text;
    const wchar_t* Expected;
  } Cases[] = {
      {L"one\r\ntwo", L"one\\ntwo"},
      {L"one\ntwo\rthree", L"one\\ntwo\\nthree"},  // a lone LF or CR breaks the line as well
      {L"C:\\temp", L"C:\\temp"},                    // read as it stands
      {L"a\\nb", L"a\\\\nb"},                        // a backslash and an n, not a line break
      {L"a\\\\b", L"a\\\\\\b"},
      {L"end\\\r\nnext", L"end\\\\\\nnext"},         // a backslash before a line break
      {L"trailing\\", L"trailing\\"},
      {L"{name} }{", L"{{name}} }}{{"},  // braces are lumstamp's variables: doubled, they are braces
      {L"", L""},
  };
  for (const auto& Case : Cases) EXPECT_EQ(StampText(Case.Text), Case.Expected) << Case.Text;
}

TEST(StampOptions, ValuesAreQuotedWhenAShellWouldReadThem) {
  const struct {
    const wchar_t* Value;
    const wchar_t* Expected;
  } Cases[] = {
      {L"center", L"center"},
      {L"-1000", L"-1000"},
      {L"0.99", L"0.99"},
      {L"858x614", L"858x614"},
      {L"Arial Black", L"\"Arial Black\""},
      {L"#1A2B3C", L"\"#1A2B3C\""},
      {L"bold,italic", L"\"bold,italic\""},  // a list to PowerShell
      {L"C:\\temp", L"\"C:\\temp\""},
      {L"dir\\", L"\"dir\\\\\""},            // a backslash before the closing quote is doubled
      {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
      {L"\\\"", L"\"\\\\\\\"\""},            // a backslash before a double quote
      {L"$HOME", L"\"$HOME\""},
      {L"\x0444\x043E\x0442\x043E", L"\"\x0444\x043E\x0442\x043E\""},
      {L"", L"\"\""},
  };
  for (const auto& Case : Cases) EXPECT_EQ(ShellWord(Case.Value), Case.Expected) << Case.Value;
}

// A line lumtune copied, split by the Windows C runtime's rules (CommandLineToArgvW) and read by
// lumstamp's own parser, as lumstamp.exe would get it pasted into cmd.
lumstamp::TParseResult ParsedByLumstamp(const TStampSettings& S, lumstamp::TStampOptions& Options,
                                        std::string& Error) {
  int Count = 0;
  LPWSTR* Words = CommandLineToArgvW((L"lumstamp.exe " + StampOptions(S)).c_str(), &Count);
  std::vector<std::string> Args;
  for (int I = 1; Words && I < Count; ++I) Args.push_back(lumstamp::Utf16ToUtf8(Words[I], wcslen(Words[I])));
  LocalFree(Words);
  Args.insert(Args.end(), {"in.jpg", "-o", "out.jpg"});
  return lumstamp::ParseCommandLine(Args, Options, Error);
}

// Every field lumstamp reads from the copied line is the watermark's value: the start values, each
// track bar at either end, every style and alignment, colours with and without a name, opacities
// beyond a byte, and texts that need quotes, escapes or more than ASCII.
TEST(StampOptions, LumstampReadsBackEveryValueOfTheCopiedLine) {
  const struct {
    const wchar_t* Text;
    const char* Read;  // the text as lumstamp holds it: UTF-8, a line break CR LF
  } Texts[] = {
      {L"Watermark Text\r\nMultiline", "Watermark Text\r\nMultiline"},
      {L"one\ntwo\rthree", "one\r\ntwo\r\nthree"},
      {L"say \"hi\" & go | <b> 50%", "say \"hi\" & go | <b> 50%"},
      {L"C:\\temp\\", "C:\\temp\\"},
      {L"a\\nb and \\\\server\\share", "a\\nb and \\\\server\\share"},
      {L"end\\\r\nnext", "end\\\r\nnext"},
      {L"\\\"", "\\\""},
      {L"\x041F\x0440\x0438\x0432\x0435\x0442 \x4E16\x754C \xD83D\xDE00",
       "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE4\xB8\x96\xE7\x95\x8C \xF0\x9F\x98\x80"},
      {L"tab\there", "tab\there"},
      {L"{name} {{index}} }{ {", "{name} {{index}} }{ {"},
  };
  std::vector<TStampSettings> Cases;
  for (const auto& T : Texts) {
    TStampSettings S = StartSettings();
    S.Text = T.Text;
    Cases.push_back(S);
  }
  const auto With = [](auto Change) {
    TStampSettings S = StartSettings();
    Change(S);
    return S;
  };
  Cases.push_back(With([](TStampSettings& S) {
    S.FontName = L"Lato Black";
    S.FontStyle = 0;
    S.FontSize = 20;
    S.Angle = 360;
    S.PointX = -1000;
    S.PointY = 1000;
    S.Scale = 0;
    S.EdgingSize = 1;
    S.AlphaFont = 0;
    S.AlphaEdging = 255;
    S.TextAlign = taLeft;
    S.VAlign = vaTop;
    S.FontColor = 0x3C2B1A;     // in no list
    S.EdgingColor = 0x1FFFFFFF;  // "None": drawn with its low bytes
  }));
  Cases.push_back(With([](TStampSettings& S) {
    S.FontStyle = fsBold | fsItalic | fsUnderline | fsStrikeOut;
    S.FontSize = 1000;
    S.Angle = 0.5;
    S.PointX = 1000;
    S.PointY = -1000;
    S.Scale = 99 * 0.01;
    S.EdgingSize = 50;
    S.CanvasWidth = 1;
    S.CanvasHeight = 4000;
    S.AlphaFont = 300;  // the element draws with its low byte: 44
    S.AlphaEdging = 0;
    S.TextAlign = taRight;
    S.VAlign = vaBottom;
    S.FontColor = 0xC0DCC0;  // MoneyGreen
    S.EdgingColor = 0xF0F0F0;  // a system colour as the list resolves it: no fixed name
  }));
  for (size_t I = 0; I < Cases.size(); ++I) {
    const TStampSettings& S = Cases[I];
    lumstamp::TStampOptions O;
    std::string Error;
    ASSERT_EQ(ParsedByLumstamp(S, O, Error), lumstamp::TParseResult::Run) << StampOptions(S).c_str() << ": " << Error;
    if (I < std::size(Texts)) {
      // lumstamp draws what lumtune showed, the same on every photo.
      EXPECT_TRUE(O.Text.Fixed()) << I;
      EXPECT_EQ(O.Text.Fill(lumstamp::TPhotoFacts(), O.Missing), Texts[I].Read) << I;
    }
    EXPECT_EQ(O.Font, lumstamp::Utf16ToUtf8(S.FontName.c_str(), S.FontName.size())) << I;
    EXPECT_EQ(O.Style, S.FontStyle) << I;
    EXPECT_EQ(O.Size, S.FontSize) << I;
    EXPECT_FALSE(O.SizePercent) << I;
    EXPECT_DOUBLE_EQ(O.Angle, S.Angle) << I;
    EXPECT_EQ(O.X, S.PointX) << I;
    EXPECT_EQ(O.Y, S.PointY) << I;
    EXPECT_DOUBLE_EQ(O.Scale, S.Scale) << I;
    EXPECT_DOUBLE_EQ(O.EdgeSize, S.EdgingSize) << I;
    EXPECT_EQ(O.Pivot, watermark::TPivot::Origin) << I;
    EXPECT_EQ(O.CanvasWidth, static_cast<uint32_t>(S.CanvasWidth)) << I;
    EXPECT_EQ(O.CanvasHeight, static_cast<uint32_t>(S.CanvasHeight)) << I;
    EXPECT_EQ(O.Color, S.FontColor & 0xFFFFFF) << I;
    EXPECT_EQ(O.EdgeColor, S.EdgingColor & 0xFFFFFF) << I;
    EXPECT_EQ(O.Alpha, S.AlphaFont & 0xFF) << I;
    EXPECT_EQ(O.EdgeAlpha, S.AlphaEdging & 0xFF) << I;
    EXPECT_EQ(O.Align, S.TextAlign) << I;
    EXPECT_EQ(O.VAlign, S.VAlign) << I;
  }
}

}  // namespace
