// The lumstamp options that reproduce the watermark as lumtune shows it, as one line of
// text that pastes into bash, cmd and PowerShell alike.
#pragma once

#include <cstdint>
#include <string>

#include "watermark/WatermarkSettings.h"

// The watermark's values as lumtune shows them, and the canvas they were designed for: the
// window's outer size.
struct TStampSettings : watermark::TWatermarkValues<std::wstring> {
  int CanvasWidth = 0;
  int CanvasHeight = 0;
};

class TUMWatermark;
// The watermark's current values (its text converted as its drawing converts it) on a
// canvas of the given size.
TStampSettings StampSettingsOf(const TUMWatermark& Watermark, int CanvasWidth, int CanvasHeight);

// Every watermark option in lumstamp's order, with the element's own transform
// (--pivot origin) and its layout rectangle (--canvas), separated by single spaces.
std::wstring StampOptions(const TStampSettings& Settings);

// A text in lumstamp's --text syntax: a line break (CR LF, or a lone CR or LF) is \n, and a
// backslash is doubled only where lumstamp would otherwise read it as the start of \n or \\, and a
// brace is doubled: lumstamp reads a single one as the start or end of a variable such as {name}.
std::wstring StampText(const std::wstring& Text);

// One value as a command-line word. Letters, digits and - . _ + : / stand as they are, since
// no shell gives them a meaning; anything else is put in double quotes, where a double quote
// is \" and the backslashes before a double quote (or the closing one) are doubled, as the
// Windows C runtime reads a command line. bash reads such a word alike unless it holds $, `,
// ! or two backslashes in a row; PowerShell unless it holds $, ` or a double quote.
std::wstring ShellWord(const std::wstring& Value);

// The name of the colour in lumtune's list when one of its fixed colours has that value,
// otherwise #RRGGBB.
std::wstring StampColor(uint32_t Color);
