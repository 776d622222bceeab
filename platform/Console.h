// The standard streams as every program and library here writes them: whole writes (a line of one
// process stays whole beside other processes' lines), UTF-8 (a Windows console gets it as UTF-16),
// write errors reported, and the one "program: message" form of a program's lines.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

// Whether Fd is a terminal (a console on Windows).
bool IsTerminal(int Fd);

// Writes all of Text to Fd; false on a write error (errno, natively, says which).
bool WriteText(int Fd, std::string_view Text);

// Writes Line and a line end to Stream's descriptor in one write, after what Stream buffered.
bool PrintLine(FILE* Stream, std::string_view Line);

// "Program: Message", the form of every line a program prints about its work and its errors.
std::string ProgramLine(std::string_view Program, std::string_view Message);

}  // namespace platform
