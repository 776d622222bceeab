// Builds the lumstamp options for lumtune's current watermark settings.
#include "lumtune/StampOptions.h"

#include <cstdio>
#include <utility>

#include "lumstamp/Colors.h"
#include "lumstamp/OptionTable.h"
#include "watermark/OptionWords.h"
#include "watermark/umWatermark.h"

namespace {

// These are the characters ShellWord leaves unquoted. Only ASCII is listed, so any other
// character, including letters outside ASCII, forces quotes.
bool StandsBare(wchar_t Char) {
  return (Char >= L'a' && Char <= L'z') || (Char >= L'A' && Char <= L'Z') || (Char >= L'0' && Char <= L'9') ||
         Char == L'-' || Char == L'.' || Char == L'_' || Char == L'+' || Char == L':' || Char == L'/';
}

// Turns each byte into one wide character, which is right only for ASCII.
std::wstring Widen(const char* Ascii) {
  std::wstring Result;
  while (*Ascii) Result += static_cast<wchar_t>(*Ascii++);
  return Result;
}

// Ten significant digits, no trailing zeros: 1, 0.99, -12.5.
std::wstring Number(double Value) {
  char Text[32];
  // %.10g drops trailing zeros. Example: 0.5 gives "0.5" and 1e12 gives "1e+12".
  std::snprintf(Text, sizeof Text, "%.10g", Value);
  return Widen(Text);
}

std::wstring StyleList(uint8_t Style) {
  std::wstring List;
  // Joins the words of the set bits with commas, in StyleWords' order. When no bit is set, the
  // first word is used.
  for (const auto& [Word, Bit] : watermark::StyleWords)
    if (Style & Bit) List += (List.empty() ? L"" : L",") + Widen(Word);
  return List.empty() ? Widen(watermark::StyleWords[0].first) : List;
}

// The word for an alignment code (the alignment boxes give only codes that have one).
template <size_t N>
std::wstring AlignWord(const std::pair<const char*, uint8_t> (&Words)[N], uint8_t Code) {
  for (const auto& [Word, Value] : Words)
    if (Value == Code) return Widen(Word);
  // The fallback when no word has this code.
  return L"center";
}

}  // namespace

// Produces text that lumstamp's UnescapeText and template parser read back as Text, with each line
// break becoming a CR LF.
std::wstring StampText(const std::wstring& Text) {
  std::wstring Result;
  for (size_t I = 0; I < Text.size(); ++I) {
    const wchar_t Char = Text[I];
    if (Char == L'\r' || Char == L'\n') {
      // A CR LF pair becomes a single \n rather than two.
      if (Char == L'\r' && I + 1 < Text.size() && Text[I + 1] == L'\n') ++I;
      Result += L"\\n";
    } else if (Char == L'\\') {
      const wchar_t Next = I + 1 < Text.size() ? Text[I + 1] : L'\0';
      // The backslash is doubled only when the next character would turn it into an escape. A line
      // break counts because it becomes "n" in the output. Example: "C:\temp" stays as it is,
      // while "C:\new" becomes "C:\\new".
      const bool ReadAsEscape = Next == L'n' || Next == L'\\' || Next == L'\r' || Next == L'\n';
      Result += ReadAsEscape ? L"\\\\" : L"\\";
    } else if (Char == L'{' || Char == L'}') {
      Result.append(2, Char);  // lumstamp reads one brace as a variable's
    } else {
      Result += Char;
    }
  }
  return Result;
}

std::wstring ShellWord(const std::wstring& Value) {
  // An empty value is not bare, so it gets quotes and still stands as a word.
  bool Bare = !Value.empty();
  for (wchar_t Char : Value) Bare = Bare && StandsBare(Char);
  if (Bare) return Value;
  std::wstring Result = L"\"";
  size_t Backslashes = 0;
  // Example: say "hi" becomes "say \"hi\"", with the outer quotes added.
  for (wchar_t Char : Value) {
    if (Char == L'\\') {
      ++Backslashes;
      continue;
    }
    // Backslashes count as escapes only before a double quote: there they are doubled, and
    // the double quote itself gets one more.
    Result.append(Char == L'"' ? 2 * Backslashes + 1 : Backslashes, L'\\');
    Backslashes = 0;
    Result += Char;
  }
  Result.append(2 * Backslashes, L'\\');
  return Result + L"\"";
}

std::wstring StampColor(uint32_t Color) { return Widen(lumstamp::ColorName(Color).c_str()); }

// Copies each watermark value. The text and the font name are widened with AnsiToWide, and the
// canvas is the size passed in.
TStampSettings StampSettingsOf(const TUMWatermark& W, int CanvasWidth, int CanvasHeight) {
  TStampSettings S;
  S.Text = AnsiToWide(W.Text);
  S.FontName = AnsiToWide(W.Font.Name);
  S.FontStyle = W.Font.Style;
  S.FontSize = W.FontSize;
  S.Angle = W.Angle;
  S.PointX = W.PointX;
  S.PointY = W.PointY;
  S.Scale = W.Scale;
  S.EdgingSize = W.EdgingSize;
  S.CanvasWidth = CanvasWidth;
  S.CanvasHeight = CanvasHeight;
  S.FontColor = W.FontColor;
  S.EdgingColor = W.EdgingColor;
  S.AlphaFont = W.AlphaFont;
  S.AlphaEdging = W.AlphaEdging;
  S.TextAlign = W.TextAlign;
  S.VAlign = W.VAlign;
  return S;
}

std::wstring StampOptions(const TStampSettings& S) {
  using lumstamp::TOptionId;
  // The output follows this array's order. Pivot is always "origin", and the canvas is written as
  // WIDTHxHEIGHT, for example 858x614.
  const std::pair<TOptionId, std::wstring> Options[] = {
      {TOptionId::Text, StampText(S.Text)},
      {TOptionId::Font, S.FontName},
      {TOptionId::Style, StyleList(S.FontStyle)},
      {TOptionId::Size, std::to_wstring(S.FontSize)},
      {TOptionId::Angle, Number(S.Angle)},
      {TOptionId::X, std::to_wstring(S.PointX)},
      {TOptionId::Y, std::to_wstring(S.PointY)},
      {TOptionId::Scale, Number(S.Scale)},
      {TOptionId::EdgeSize, Number(S.EdgingSize)},
      {TOptionId::Pivot, L"origin"},
      {TOptionId::Canvas, std::to_wstring(S.CanvasWidth) + L"x" + std::to_wstring(S.CanvasHeight)},
      {TOptionId::Color, StampColor(S.FontColor)},
      {TOptionId::EdgeColor, StampColor(S.EdgingColor)},
      // The element draws with the low byte of each opacity.
      {TOptionId::Alpha, std::to_wstring(S.AlphaFont & 0xFF)},
      {TOptionId::EdgeAlpha, std::to_wstring(S.AlphaEdging & 0xFF)},
      {TOptionId::Align, AlignWord(watermark::AlignWords, S.TextAlign)},
      {TOptionId::VAlign, AlignWord(watermark::VAlignWords, S.VAlign)},
  };
  std::wstring Line;
  for (const auto& [Id, Value] : Options) {
    // Options are separated by single spaces, with none before the first.
    if (!Line.empty()) Line += L' ';
    // Each option is "--name value", with the value passed through ShellWord.
    Line += L"--" + Widen(lumstamp::OptionName(Id));
    Line += L' ';
    Line += ShellWord(Value);
  }
  return Line;
}
