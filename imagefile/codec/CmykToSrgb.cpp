// CMYK to sRGB through Little CMS or the plain formula.
#include "imagefile/codec/CmykToSrgb.h"

#include <lcms2.h>

namespace imagefile {

namespace {

// Little CMS error messages are dropped. A profile that fails to load shows up as a null handle,
// and the formula is then used instead.
void SilentCmsLog(cmsContext, cmsUInt32Number, const char*) {}

// The plain formula on ink amounts (0 = no ink); inverted samples store 255 - ink, so their
// product needs no complement.
void CmykToBgrByFormula(const uint8_t* Cmyk, uint8_t* Bgr, uint32_t Width, bool Inverted) {
  // XOR with 255 turns a stored ink amount into its complement; inverted samples are used as they
  // are. For example, with uninverted Y = 255 (full ink), Y ^ 255 = 0, so blue is 0.
  const unsigned Mask = Inverted ? 0 : 255;
  for (uint32_t X = 0; X < Width; ++X, Cmyk += 4, Bgr += 3) {
    const unsigned C = Cmyk[0] ^ Mask, M = Cmyk[1] ^ Mask, Y = Cmyk[2] ^ Mask, K = Cmyk[3] ^ Mask;
    // (a*b + 127) / 255 rounds a*b/255 to the nearest value. For example, 255*255 gives 255 and
    // 128*255 gives 128.
    Bgr[0] = uint8_t((Y * K + 127) / 255);
    Bgr[1] = uint8_t((M * K + 127) / 255);
    Bgr[2] = uint8_t((C * K + 127) / 255);
  }
}

}  // namespace

// The transform is deleted before the context it was made in.
TCmykToSrgb::~TCmykToSrgb() {
  if (Transform_) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(Transform_));
  if (Context_) cmsDeleteContext(static_cast<cmsContext>(Context_));
}

// Inverted_ is set on every call. A transform that already exists keeps the inversion it was built
// with, and a second profile is ignored.
void TCmykToSrgb::Prepare(const std::vector<uint8_t>& Icc, bool Inverted) {
  Inverted_ = Inverted;
  if (Icc.empty() || Transform_) return;
  cmsContext Cms = cmsCreateContext(nullptr, nullptr);
  if (!Cms) return;
  // The context is stored before the steps that may fail, so the destructor frees it on every
  // early return.
  Context_ = Cms;
  cmsSetLogErrorHandlerTHR(Cms, SilentCmsLog);
  cmsHPROFILE Source = cmsOpenProfileFromMemTHR(Cms, Icc.data(), cmsUInt32Number(Icc.size()));
  if (!Source) return;
  // A profile for any other colour space leaves Transform_ null, so rows go through the formula.
  if (cmsGetColorSpace(Source) == cmsSigCmykData) {
    cmsHPROFILE Srgb = cmsCreate_sRGBProfileTHR(Cms);
    if (Srgb) {
      // TYPE_CMYK_8_REV tells Little CMS that the samples are inverted. TYPE_BGR_8 matches the
      // buffer's byte order. Both profiles are closed once the transform is built.
      Transform_ = cmsCreateTransformTHR(Cms, Source, Inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, Srgb, TYPE_BGR_8,
                                         INTENT_PERCEPTUAL, 0);
      cmsCloseProfile(Srgb);
    }
  }
  cmsCloseProfile(Source);
}

// Each row reads Width*4 bytes and writes Width*3 bytes.
void TCmykToSrgb::ConvertRow(const uint8_t* Cmyk, uint8_t* Bgr, uint32_t Width) const {
  if (Transform_)
    cmsDoTransform(static_cast<cmsHTRANSFORM>(Transform_), Cmyk, Bgr, Width);
  else
    CmykToBgrByFormula(Cmyk, Bgr, Width, Inverted_);
}

}  // namespace imagefile
