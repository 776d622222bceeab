// Starting and stopping GDI+, and naming the library in use.
#include "lumstamp/GdiplusSession.h"

#include <cstring>
#include <cwchar>

#include "platform/Utf.h"

#ifndef _WIN32
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#endif

namespace lumstamp {

#ifndef _WIN32
namespace {

thread_local std::string RendererMessages;

// GLib's log handler (GLogFunc): the message kept for the file being stamped.
void KeepLogMessage(const char* Domain, int /*Level*/, const char* Message, void* /*Context*/) {
  if (!RendererMessages.empty()) RendererMessages += "; ";
  if (Domain && *Domain) RendererMessages += std::string(Domain) + ": ";
  RendererMessages += Message ? Message : "";
}

// GLib is there only as libgdiplus's dependency: found at run time, not linked.
void RouteGlibMessages() {
  using TLogFunc = void (*)(const char*, int, const char*, void*);
  using TSetDefaultHandler = TLogFunc (*)(TLogFunc, void*);
  if (auto* SetDefault = reinterpret_cast<TSetDefaultHandler>(dlsym(RTLD_DEFAULT, "g_log_set_default_handler")))
    SetDefault(KeepLogMessage, nullptr);
}

}  // namespace

std::string TakeRendererMessages() {
  std::string Taken;
  Taken.swap(RendererMessages);
  return Taken;
}
#else
std::string TakeRendererMessages() { return {}; }
#endif

TGdiplusSession::TGdiplusSession() {
#ifndef _WIN32
  RouteGlibMessages();
#endif
  gdip::GdiplusStartupInput Input;
  Input.GdiplusVersion = 1;
  Input.DebugEventCallback = nullptr;
  Input.SuppressBackgroundThread = 0;
  Input.SuppressExternalCodecs = 0;
  if (gdip::GdiplusStartup(&Token_, &Input, nullptr) != gdip::Ok) Token_ = 0;
}

TGdiplusSession::~TGdiplusSession() {
  if (Token_) gdip::GdiplusShutdown(Token_);
}

#ifdef _WIN32

namespace {

std::string Utf8(const wchar_t* Text) { return platform::Utf16ToUtf8(Text, wcslen(Text)); }

}  // namespace

std::string DescribeGdiplus() {
  HMODULE Module = GetModuleHandleW(L"gdiplus.dll");
  wchar_t Path[MAX_PATH] = {};
  if (!Module || !GetModuleFileNameW(Module, Path, MAX_PATH)) return "gdiplus.dll";
  std::string Description = "gdiplus.dll";
  // The file version from the fixed part of the version resource, read straight from the
  // loaded image (no version.dll needed).
  HRSRC Info = FindResourceW(Module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));
  if (Info) {
    const auto* Data = static_cast<const uint8_t*>(LockResource(LoadResource(Module, Info)));
    const DWORD Size = SizeofResource(Module, Info);
    for (DWORD I = 0; Data && I + 52 <= Size; I += 4) {
      DWORD Signature;
      memcpy(&Signature, Data + I, 4);
      if (Signature != 0xFEEF04BD) continue;
      DWORD High, Low;
      memcpy(&High, Data + I + 8, 4);
      memcpy(&Low, Data + I + 12, 4);
      Description += " " + std::to_string(High >> 16) + "." + std::to_string(High & 0xFFFF) + "." +
                     std::to_string(Low >> 16) + "." + std::to_string(Low & 0xFFFF);
      break;
    }
  }
  return Description + " (" + Utf8(Path) + ")";
}

#else

std::string DescribeGdiplus() {
  Dl_info Info = {};
  if (!dladdr(reinterpret_cast<void*>(&gdip::GdipCreatePath), &Info) || !Info.dli_fname) return "libgdiplus";
  char Resolved[PATH_MAX];
  const char* Path = realpath(Info.dli_fname, Resolved) ? Resolved : Info.dli_fname;
  return std::string("libgdiplus (") + Path + ")";
}

#endif

}  // namespace lumstamp
