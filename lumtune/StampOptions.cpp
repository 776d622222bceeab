// Builds the lumstamp options for lumtune's current watermark settings.
#include "lumtune/StampOptions.h"

#include <cstdio>
#include <utility>

#include "elements/ColorBox.h"
#include "watermark/OptionWords.h"
#include "watermark/umWatermark.h"

namespace {

bool StandsBare(wchar_t Char) {
  return (Char >= L'a' && Char <= L'z') || (Char >= L'A' && Char <= L'Z') || (Char >= L'0' && Char <= L'9') ||
         Char == L'-' || Char == L'.' || Char == L'_' || Char == L'+' || Char == L':' || Char == L'/';
}

std::wstring Widen(const char* Ascii) {
  std::wstring Result;
  while (*Ascii) Result += static_cast<wchar_t>(*Ascii++);
  return Result;
}

// Ten significant digits, no trailing zeros: 1, 0.99, -12.5.
std::wstring Number(double Value) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.10g", Value);
  return Widen(Text);
}

std::wstring StyleList(uint8_t Style) {
  std::wstring List;
  for (const auto& [Word, Bit] : watermark::StyleWords)
    if (Style & Bit) List += (List.empty() ? L"" : L",") + Widen(Word);
  return List.empty() ? Widen(watermark::StyleWords[0].first) : List;
}

// The word for an alignment code (the alignment boxes give only codes that have one).
template <size_t N>
std::wstring AlignWord(const std::pair<const char*, uint8_t> (&Words)[N], uint8_t Code) {
  for (const auto& [Word, Value] : Words)
    if (Value == Code) return Widen(Word);
  return L"center";
}

}  // namespace

std::wstring StampText(const std::wstring& Text) {
  std::wstring Result;
  for (size_t I = 0; I < Text.size(); ++I) {
    const wchar_t Char = Text[I];
    if (Char == L'\r' || Char == L'\n') {
      if (Char == L'\r' && I + 1 < Text.size() && Text[I + 1] == L'\n') ++I;
      Result += L"\\n";
    } else if (Char == L'\\') {
      const wchar_t Next = I + 1 < Text.size() ? Text[I + 1] : L'\0';
      const bool ReadAsEscape = Next == L'n' || Next == L'\\' || Next == L'\r' || Next == L'\n';
      Result += ReadAsEscape ? L"\\\\" : L"\\";
    } else {
      Result += Char;
    }
  }
  return Result;
}

std::wstring ShellWord(const std::wstring& Value) {
  bool Bare = !Value.empty();
  for (wchar_t Char : Value) Bare = Bare && StandsBare(Char);
  if (Bare) return Value;
  std::wstring Result = L"\"";
  size_t Backslashes = 0;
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

std::wstring StampColor(uint32_t Color) {
  const uint32_t Rgb = Color & 0xFFFFFF;
  // The fixed colours of the list; its system colours depend on the machine's scheme.
  for (const TNamedColor& Named : NamedColors)
    if ((Named.Value & 0xFF000000u) == 0 && Named.Value == Rgb) return Widen(Named.Name);
  char Text[8];
  std::snprintf(Text, sizeof Text, "#%02X%02X%02X", static_cast<unsigned>(Rgb & 0xFF),
                static_cast<unsigned>((Rgb >> 8) & 0xFF), static_cast<unsigned>(Rgb >> 16));
  return Widen(Text);
}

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
  const std::pair<const wchar_t*, std::wstring> Options[] = {
      {L"--text", StampText(S.Text)},
      {L"--font", S.FontName},
      {L"--style", StyleList(S.FontStyle)},
      {L"--size", std::to_wstring(S.FontSize)},
      {L"--angle", Number(S.Angle)},
      {L"--x", std::to_wstring(S.PointX)},
      {L"--y", std::to_wstring(S.PointY)},
      {L"--scale", Number(S.Scale)},
      {L"--edge-size", Number(S.EdgingSize)},
      {L"--pivot", L"origin"},
      {L"--canvas", std::to_wstring(S.CanvasWidth) + L"x" + std::to_wstring(S.CanvasHeight)},
      {L"--color", StampColor(S.FontColor)},
      {L"--edge-color", StampColor(S.EdgingColor)},
      // The element draws with the low byte of each opacity.
      {L"--alpha", std::to_wstring(S.AlphaFont & 0xFF)},
      {L"--edge-alpha", std::to_wstring(S.AlphaEdging & 0xFF)},
      {L"--align", AlignWord(watermark::AlignWords, S.TextAlign)},
      {L"--valign", AlignWord(watermark::VAlignWords, S.VAlign)},
  };
  std::wstring Line;
  for (const auto& [Name, Value] : Options) {
    if (!Line.empty()) Line += L' ';
    Line += Name;
    Line += L' ';
    Line += ShellWord(Value);
  }
  return Line;
}
