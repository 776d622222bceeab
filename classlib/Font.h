// GDI fonts made from a font description.
#pragma once

#include <windows.h>

#include <cstdint>

// Creates a font of Name at Points (for the screen's resolution), with the style bits
// (1 bold, 2 italic, 4 underline, 8 strikeout), drawn with anti-aliased quality.
// The caller owns the result (DeleteObject).
HFONT CreatePointFont(const char* Name, int Points, uint8_t StyleBits, uint8_t Charset);
