// Lines to standard output and standard error, UTF-8 (a Windows console gets them as UTF-16).
#pragma once

#include <cstdio>
#include <string>

namespace lumstamp {

void PrintLine(FILE* Stream, const std::string& Line);

}  // namespace lumstamp
