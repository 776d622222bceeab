// The logo of --image: decoded once per run, before any photo, and only read afterwards; each
// drawing makes its own GDI+ bitmap over its pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "watermark/GdiPlusFlat.h"

namespace lumstamp {

struct TLogoImage {
  uint32_t Width = 0;
  uint32_t Height = 0;
  std::vector<uint32_t> Pixels;  // premultiplied ARGB (GDI+'s PARGB), upright, rows top to bottom
};

// Reads and decodes FileName (UTF-8) through the codec layer, any format lumstamp reads, turned
// upright, its transparency kept; refuses more than MaxPixels. On failure Error says why, naming
// the option and the file.
bool LoadLogo(const std::string& FileName, uint64_t MaxPixels, std::shared_ptr<const TLogoImage>& Logo,
              std::string& Error);

// A GDI+ bitmap over a logo's pixels for one drawing: GDI+ objects are never shared between threads
// (Windows' GDI+ answers ObjectBusy when two threads use one image). GDI+ only reads the pixels.
class TLogoBitmap {
 public:
  explicit TLogoBitmap(const TLogoImage& Logo);
  ~TLogoBitmap();
  TLogoBitmap(const TLogoBitmap&) = delete;
  TLogoBitmap& operator=(const TLogoBitmap&) = delete;
  gdip::GpImage* Image() const { return Bitmap_; }
  gdip::GpStatus Status() const { return Status_; }

 private:
  gdip::GpBitmap* Bitmap_ = nullptr;
  gdip::GpStatus Status_ = gdip::Ok;
};

}  // namespace lumstamp
