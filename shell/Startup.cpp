// The information switch.
#include "shell/Startup.h"

#include <windows.h>

bool IsInfoSwitch(const std::string& FirstArgument) { return FirstArgument == "/ih"; }

void ShowInfoBox() {
  // Held as UTF-16 so the Cyrillic text reads right whatever the system's ANSI code page.
  MessageBoxW(nullptr, L"\u0421\u0434\u0435\u043B\u0430\u043D\u043E \u0432 Ulmora.", L"Ulmora Info", MB_OK);
}
