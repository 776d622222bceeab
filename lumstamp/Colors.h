// Colour values on lumstamp's command line: #RRGGBB, RRGGBB, or a name of lumtune's colour list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumstamp {

// Color gets red in the low byte, as the element keeps colours. Names are case-insensitive;
// system colours resolve to this system's values on Windows and to Windows' default scheme
// elsewhere. False for anything else.
bool ParseColor(std::string_view Text, uint32_t& Color);

// A colour as ParseColor reads it back: the name of a fixed colour of lumtune's list that has this
// value (its system colours depend on the machine's scheme), otherwise #RRGGBB. The high byte is
// left out, as the element draws with the low three.
std::string ColorName(uint32_t Color);

}  // namespace lumstamp
