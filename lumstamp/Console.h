// lumstamp's lines on the console: its name, which starts every line it prints about its work.
#pragma once

#include <string>
#include <string_view>

#include "platform/Console.h"

namespace lumstamp {

inline constexpr std::string_view ProgramName = "lumstamp";

// "lumstamp: Message".
inline std::string Said(std::string_view Message) { return platform::ProgramLine(ProgramName, Message); }

using platform::PrintLine;

}  // namespace lumstamp
