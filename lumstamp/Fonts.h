// Font families for lumstamp: the alias that lets the native build draw "Arial Black" as
// "Lato Black" (as the Wine prefix does), and the check that a family is installed.
#pragma once

#include <string>

namespace lumstamp {

// Natively: loads the program's own fontconfig aliases into the current configuration; call it
// before GDI+ starts. Does nothing on Windows.
void LoadFontAliases();

// Whether the family is installed: natively fontconfig knows a family or full name of that name
// (after the program's aliases); on Windows GDI+ can make the family. GDI+ must be running.
bool FontFamilyInstalled(const std::string& Family);

}  // namespace lumstamp
