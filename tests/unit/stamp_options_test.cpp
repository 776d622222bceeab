// The lumstamp options lumtune copies: their text, their quoting, and that the Windows
// command-line parser hands lumstamp back exactly the values they were made from.
#include <gtest/gtest.h>
#include <windows.h>
// CommandLineToArgvW, the parser of the Windows command line.
#include <shellapi.h>

#include <string>
#include <vector>

#include "elements/FontRec.h"
#include "lumtune/StampOptions.h"
#include "watermark/umWatermark.h"

namespace {

// lumtune's start values on its 858 x 614 window.
TStampSettings StartSettings() {
  TStampSettings S;
  S.Text = L"Watermark Text\r\nMultiline";
  S.FontName = L"Arial Black";
  S.FontStyle = fsBold | fsItalic;
  S.FontSize = 90;
  S.Angle = 0;
  S.PointX = 0;
  S.PointY = 0;
  S.Scale = 1;
  S.EdgingSize = 6;
  S.CanvasWidth = 858;
  S.CanvasHeight = 614;
  S.FontColor = 0xFFFFFF;
  S.EdgingColor = 0x808080;
  S.AlphaFont = 30;
  S.AlphaEdging = 70;
  S.TextAlign = taCenter;
  S.VAlign = vaCenter;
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

// lumstamp's reading of --text: \n a line break (CR LF), \\ one backslash, any other
// backslash as it stands.
std::wstring ReadStampText(const std::wstring& Value) {
  std::wstring Text;
  for (size_t I = 0; I < Value.size(); ++I) {
    if (Value[I] == L'\\' && I + 1 < Value.size() && Value[I + 1] == L'n') {
      Text += L"\r\n";
      ++I;
    } else if (Value[I] == L'\\' && I + 1 < Value.size() && Value[I + 1] == L'\\') {
      Text += L'\\';
      ++I;
    } else {
      Text += Value[I];
    }
  }
  return Text;
}

std::vector<std::wstring> ParseCommandLine(const std::wstring& Line) {
  std::vector<std::wstring> Arguments;
  int Count = 0;
  LPWSTR* List = CommandLineToArgvW(Line.c_str(), &Count);
  if (!List) return Arguments;
  for (int I = 0; I < Count; ++I) Arguments.emplace_back(List[I]);
  LocalFree(List);
  return Arguments;
}

TEST(StampOptions, TheWindowsParserHandsBackEveryValue) {
  const wchar_t* Texts[] = {
      L"Watermark Text\r\nMultiline",
      L"say \"hi\" & go",
      L"\"quoted\"",
      L"C:\\temp\\",
      L"a\\nb and \\\\server\\share",
      L"end\\\r\nnext",
      L"\\\"",
      L"50% off | <b>",
      L"\x041F\x0440\x0438\x0432\x0435\x0442 \x4E16\x754C",
      L"tab\there",
  };
  for (const wchar_t* Text : Texts) {
    TStampSettings S = StartSettings();
    S.Text = Text;
    S.FontName = L"Lato Black";
    S.EdgingColor = 0x3C2B1A;
    const std::vector<std::wstring> Arguments = ParseCommandLine(L"lumstamp.exe " + StampOptions(S));
    ASSERT_EQ(Arguments.size(), 35u) << Text;
    EXPECT_EQ(Arguments[1], L"--text");
    EXPECT_EQ(ReadStampText(Arguments[2]), Text);
    EXPECT_EQ(Arguments[4], L"Lato Black");
    EXPECT_EQ(Arguments[6], L"bold,italic");
    EXPECT_EQ(Arguments[26], L"#1A2B3C");
  }
}

}  // namespace
