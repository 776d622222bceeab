// Command-line arguments, split the way the programs' switch expects.
#pragma once

#include <string>
#include <vector>

// Splits a command line: blanks and control characters separate arguments; a part in
// double quotes may hold them, and the quotes themselves are removed. Element 0 is the
// program name as written on the command line.
std::vector<std::string> SplitCommandLine(const char* CommandLine);

// Argument Index (0 is the program) of this process's command line, or empty.
std::string ParamStr(size_t Index);
