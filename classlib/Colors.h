// Colour values: a 24-bit colour with red in the low byte, or, with the top bit set, a
// Windows system colour named by the index in the low byte.
#pragma once

#include <windows.h>

#include <cstdint>

constexpr uint32_t SystemColor(int Index) { return 0xFF000000u | static_cast<uint32_t>(Index); }
constexpr uint32_t clBtnFace = SystemColor(COLOR_BTNFACE);
constexpr uint32_t clWindow = SystemColor(COLOR_WINDOW);

// The RGB value of a colour: system colours are looked up now, others taken as they stand.
inline COLORREF ResolveColor(uint32_t Color) {
  if (Color & 0x80000000u) return GetSysColor(static_cast<int>(Color & 0xFF));
  return Color & 0x00FFFFFFu;
}
