// Putting text on the clipboard.
#pragma once

#include <windows.h>

#include <string>

// Replaces the clipboard's content with Text as CF_UNICODETEXT, Owner owning the clipboard.
// Returns false when the clipboard could not be opened or the text not placed.
bool CopyTextToClipboard(HWND Owner, const std::wstring& Text);
