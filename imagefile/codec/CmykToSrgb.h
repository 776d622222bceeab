// CMYK samples to sRGB, for every codec that meets them: through the source's own ICC profile with
// Little CMS where it is a CMYK profile Little CMS reads, otherwise by the plain formula.
#pragma once

#include <cstdint>
#include <vector>

namespace imagefile {

class TCmykToSrgb {
 public:
  TCmykToSrgb() = default;
  ~TCmykToSrgb();
  TCmykToSrgb(const TCmykToSrgb&) = delete;
  TCmykToSrgb& operator=(const TCmykToSrgb&) = delete;

  // Inverted: the samples store 255 - ink, as Adobe's CMYK and YCCK JPEGs do. Icc may be empty.
  void Prepare(const std::vector<uint8_t>& Icc, bool Inverted);
  // Width pixels of C, M, Y, K bytes into B, G, R bytes.
  void ConvertRow(const uint8_t* Cmyk, uint8_t* Bgr, uint32_t Width) const;
  // Whether the profile is used (else the formula).
  bool ThroughProfile() const { return Transform_ != nullptr; }

 private:
  bool Inverted_ = false;
  void* Context_ = nullptr;    // cmsContext
  void* Transform_ = nullptr;  // cmsHTRANSFORM
};

}  // namespace imagefile
