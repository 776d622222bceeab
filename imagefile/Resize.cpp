// The resampler: stb_image_resize (Debian's libstb-dev), header-only, so that the static Windows
// build carries the same code as the native one.
#include "imagefile/Resize.h"

#include "imagefile/codec/CodecSupport.h"

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb_image_resize.h>

namespace imagefile {

bool ResizePixels(const TPixelBuffer& From, uint32_t Width, uint32_t Height, TPixelBuffer& To) {
  To.Reset(Width, Height, From.Layout);
  const bool Alpha = From.Layout == TPixelLayout::Bgra;
  // Catmull-Rom rather than this version's default Mitchell: as sharp as Lanczos 2, with a single
  // negative lobe, so that an edge rings less than with Lanczos 3 (no darker ring beyond its first
  // pixel); on photos over 38 dB PSNR against ImageMagick's Lanczos 3 (scripts/bench-stamp prints it).
  const int Done = stbir_resize_uint8_generic(
      From.Bytes.data(), int(From.Width), int(From.Height), int(From.Stride), To.Bytes.data(), int(Width),
      int(Height), int(To.Stride), int(From.Channels()), Alpha ? 3 : STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
      STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_SRGB, nullptr);
  if (!Done) return false;
  ZeroRowPadding(To);
  return true;
}

}  // namespace imagefile
