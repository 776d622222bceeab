// Colour parsing for --color and --edge-color.
#include "lumstamp/Colors.h"

#include <cstdio>

#include "elements/NamedColors.h"
#include "lumstamp/Text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace lumstamp {

namespace {

// Returns the value of one hex digit in either case, or -1 for any other character, which
// ParseColor uses to reject the text as hex.
int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// Values without the top bit are returned unchanged; with it, the low byte is a system-colour
// index.
uint32_t ResolveSystemColor(uint32_t Value) {
  if (!(Value & 0x80000000u)) return Value;
  const int Index = static_cast<int>(Value & 0xFF);
#ifdef _WIN32
  return GetSysColor(Index);
#else
  return DefaultSchemeColor(Index);
#endif
}

}  // namespace

bool ParseColor(std::string_view Text, uint32_t& Color) {
  const bool Hash = !Text.empty() && Text.front() == '#';
  const std::string_view Hex = Hash ? Text.substr(1) : Text;
  if (Hex.size() == 6) {
    uint32_t Rgb = 0;
    bool AllHex = true;
    for (char C : Hex) {
      const int Digit = HexDigit(C);
      if (Digit < 0) AllHex = false;
      // A bad digit adds 0 so the loop runs to the end, and AllHex rejects the text afterwards.
      Rgb = (Rgb << 4) | static_cast<uint32_t>(Digit < 0 ? 0 : Digit);
    }
    // For example, "#FF8000" gives Rgb 0xFF8000 and Color 0x0080FF.
    if (AllHex) {
      // #RRGGBB to red in the low byte.
      Color = ((Rgb >> 16) & 0xFF) | (Rgb & 0xFF00) | ((Rgb & 0xFF) << 16);
      return true;
    }
  }
  // A leading '#' allows only hex, while six non-hex characters without one still go on to the
  // name search.
  if (Hash) return false;
  for (const TNamedColor& Named : NamedColors) {
    if (EqualsIgnoringCase(Named.Name, Text)) {
      Color = ResolveSystemColor(Named.Value);
      return true;
    }
  }
  return false;
}

std::string ColorName(uint32_t Color) {
  const uint32_t Rgb = Color & 0xFFFFFF;
  for (const TNamedColor& Named : NamedColors)
    if ((Named.Value & 0xFF000000u) == 0 && Named.Value == Rgb) return Named.Name;
  char Text[8];
  // Red comes from the low byte first, the reverse of ParseColor: 0x0080FF prints "#FF8000", seven
  // characters plus the terminator.
  std::snprintf(Text, sizeof Text, "#%02X%02X%02X", static_cast<unsigned>(Rgb & 0xFF),
                static_cast<unsigned>((Rgb >> 8) & 0xFF), static_cast<unsigned>(Rgb >> 16));
  return Text;
}

}  // namespace lumstamp
