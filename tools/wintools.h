// Shared bits of the test helper tools: wide arguments, UTF-8 output and finding a top-level window.
#pragma once

#include <windows.h>
#include <shellapi.h>
#include <cstdio>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>

namespace wintools {

// Arguments as Unicode: Wine hands the Unix (UTF-8) command line over losslessly only this way.
inline std::vector<std::wstring> Arguments() {
  std::vector<std::wstring> args;
  int count = 0;
  LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!list) return args;
  for (int i = 1; i < count; ++i) args.emplace_back(list[i]);
  LocalFree(list);
  return args;
}

inline std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

// Binary stdout, so that "\n" stays "\n" and UTF-8 bytes pass unchanged to the Unix side.
inline void BinaryStdout() {
  _setmode(_fileno(stdout), _O_BINARY);
}

inline void Write(const std::string& text) {
  fwrite(text.data(), 1, text.size(), stdout);
}

inline std::wstring ClassOf(HWND hwnd) {
  wchar_t name[256] = {};
  GetClassNameW(hwnd, name, 256);
  return name;
}

// The window's own caption, without sending it a message (safe while its thread is busy or hung).
inline std::wstring CaptionOf(HWND hwnd) {
  wchar_t text[1024] = {};
  int got = InternalGetWindowText(hwnd, text, 1024);
  return std::wstring(text, got > 0 ? static_cast<size_t>(got) : 0);
}

struct FindRequest {
  std::wstring title;
  std::wstring cls;  // empty: any class
  HWND best = nullptr;
  long long bestScore = -1;
};

// Several top-level windows may share a caption (a program's hidden application window
// carries the main window's caption): prefer a visible one, then the largest.
inline BOOL CALLBACK FindProc(HWND hwnd, LPARAM param) {
  auto* request = reinterpret_cast<FindRequest*>(param);
  if (CaptionOf(hwnd) != request->title) return TRUE;
  if (!request->cls.empty() && ClassOf(hwnd) != request->cls) return TRUE;
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  long long area = static_cast<long long>(rect.right - rect.left) * (rect.bottom - rect.top);
  long long score = (IsWindowVisible(hwnd) ? (1LL << 40) : 0) + (area > 0 ? area : 0);
  if (score > request->bestScore) {
    request->bestScore = score;
    request->best = hwnd;
  }
  return TRUE;
}

inline HWND FindTopLevel(const std::wstring& title, const std::wstring& cls) {
  FindRequest request{title, cls};
  EnumWindows(FindProc, reinterpret_cast<LPARAM>(&request));
  return request.best;
}

}  // namespace wintools
