// Font families for lumstamp: the alias that lets the native build draw "Arial Black" as
// "Lato Black" (as the Wine prefix does), and the check that a family is installed.
#pragma once

#include <string>

namespace lumstamp {

// Natively: loads the program's own fontconfig aliases (FontAliasesFile) into the current
// configuration; call it before GDI+ starts. False when the file cannot be read. Does nothing on
// Windows, where the aliases are the system's.
bool LoadFontAliases();

#ifndef _WIN32
// The aliases' file, found relative to the running program: installed, under the prefix's data
// directory (share/lumstamp/fonts.conf); in the build tree, share/lumstamp/ beside the program.
std::string FontAliasesFile();
#endif

// Whether the family is installed: natively fontconfig knows a family or full name of that name
// (after the program's aliases); on Windows GDI+ can make the family. GDI+ must be running.
bool FontFamilyInstalled(const std::string& Family);

}  // namespace lumstamp
