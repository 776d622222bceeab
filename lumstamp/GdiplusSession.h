// GDI+ started for as long as an object of this class lives, and a description of the GDI+ in use.
#pragma once

#include <string>

#include "watermark/GdiPlusFlat.h"

namespace lumstamp {

class TGdiplusSession {
 public:
  TGdiplusSession();
  ~TGdiplusSession();
  TGdiplusSession(const TGdiplusSession&) = delete;
  TGdiplusSession& operator=(const TGdiplusSession&) = delete;
  bool Started() const { return Token_ != 0; }

 private:
  gdip::GpStartupToken Token_ = 0;
};

// What the libraries beneath libgdiplus (Pango and the rest of GLib's family) logged on this thread
// since the last call, the messages joined by "; ", and forgets it: their messages never reach stderr on
// their own. Always empty on Windows.
std::string TakeRendererMessages();

// "libgdiplus (/usr/lib/libgdiplus.so.0.0.0)" or "gdiplus.dll 5.2.7601.1 (C:\...)": the library
// this process draws with, found from one of its functions.
std::string DescribeGdiplus();

}  // namespace lumstamp
