// Putting text on the clipboard.
#include "classlib/Clipboard.h"

#include <cstring>

bool CopyTextToClipboard(HWND Owner, const std::wstring& Text) {
  // Counts the terminating null: "ab" takes 3 characters, which is 6 bytes with a 2-byte wchar_t.
  const size_t Bytes = (Text.size() + 1) * sizeof(wchar_t);
  HGLOBAL Block = GlobalAlloc(GMEM_MOVEABLE, Bytes);
  if (!Block) return false;
  void* Target = GlobalLock(Block);
  if (!Target) {
    GlobalFree(Block);
    return false;
  }
  std::memcpy(Target, Text.c_str(), Bytes);
  GlobalUnlock(Block);
  if (!OpenClipboard(Owner)) {
    GlobalFree(Block);
    return false;
  }
  EmptyClipboard();
  // Once placed, the block belongs to the clipboard.
  const bool Placed = SetClipboardData(CF_UNICODETEXT, Block) != nullptr;
  CloseClipboard();
  // Until SetClipboardData succeeds the block is still ours, so each failure path frees it.
  if (!Placed) GlobalFree(Block);
  return Placed;
}
