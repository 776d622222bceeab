// lumstamp as a whole: parse, check the font, plan the jobs, stamp each input, exit status.
#pragma once

#include <string>
#include <vector>

namespace lumstamp {

enum TExitStatus { ExitStamped = 0, ExitSomeFailed = 1, ExitUsage = 2 };

// Runs the program on its arguments (UTF-8, without the program name); the exit status.
int RunProgram(const std::vector<std::string>& Args);

}  // namespace lumstamp
