// The native codec libraries' versions, as each library reports itself.
#include <cstdio>  // jpeglib.h wants FILE and size_t declared first
#include <string>

#include <gif_lib.h>
#include <jpeglib.h>
#include <lcms2.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>

#include "imagefile/codec/Codec.h"

namespace imagefile {

namespace {

std::string Dotted(unsigned Major, unsigned Minor, unsigned Patch) {
  return std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Patch);
}

// libtiff names itself in the first line of its banner: "LIBTIFF, Version 4.5.0".
std::string TiffVersion() {
  const std::string Banner = TIFFGetVersion();
  const std::string Line = Banner.substr(0, Banner.find('\n'));
  const size_t Space = Line.rfind(' ');
  return Space == std::string::npos ? Line : Line.substr(Space + 1);
}

}  // namespace

std::string DescribeCodecLibraries() {
  // libjpeg-turbo and giflib have no version call: the headers we were built with say it.
  const unsigned Jpeg = LIBJPEG_TURBO_VERSION_NUMBER;  // 2001005 for 2.1.5
  const unsigned Webp = static_cast<unsigned>(WebPGetDecoderVersion());  // 0x010204 for 1.2.4
  const unsigned Lcms = static_cast<unsigned>(cmsGetEncodedCMMversion());  // 2140 for 2.14
  return "libjpeg-turbo " + Dotted(Jpeg / 1000000, Jpeg / 1000 % 1000, Jpeg % 1000) + ", libpng " +
         png_get_libpng_ver(nullptr) + ", libtiff " + TiffVersion() + ", giflib " +
         Dotted(GIFLIB_MAJOR, GIFLIB_MINOR, GIFLIB_RELEASE) + ", libwebp " +
         Dotted(Webp >> 16, (Webp >> 8) & 0xFF, Webp & 0xFF) + ", Little CMS " + std::to_string(Lcms / 1000) +
         "." + std::to_string(Lcms % 1000 / 10);
}

}  // namespace imagefile
