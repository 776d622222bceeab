// The named colours of the colour box list, shared with lumstamp (no Windows headers).
#pragma once

#include <cstdint>

struct TNamedColor {
  const char* Name;
  uint32_t Value;  // red in the low byte; system colours as 0x80000000 + index
};
// The 47 named colours, in list order.
extern const TNamedColor NamedColors[47];

// The colour that system colour Index (COLOR_SCROLLBAR 0 .. COLOR_INFOBK 24) has in Windows'
// default scheme, red in the low byte; 0 for an index outside the list.
uint32_t DefaultSchemeColor(int Index);
