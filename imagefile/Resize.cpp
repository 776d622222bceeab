// The resampler: stb_image_resize (Debian's libstb-dev), header-only, so that the static Windows
// build carries the same code as the native one.
#include "imagefile/Resize.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "imagefile/codec/CodecSupport.h"

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb_image_resize.h>

namespace imagefile {

namespace {

// The largest count stb_image_resize holds: its sizes, offsets and memory fields are int, and it adds
// up its working memory in 32 bits.
constexpr uint64_t StbLimit = INT_MAX;

// How many input pixels one output pixel reads, at most, along a side of In pixels resized to Out, as
// stbir__get_filter_pixel_width counts them for Catmull-Rom (2 pixels each side at scale 1): 4 when
// enlarging, 4 In / Out when reducing, here with room for stb's float scale and its rounding up.
uint64_t FilterWidth(uint64_t In, uint64_t Out) {
  if (Out >= In) return 4;
  return uint64_t(std::ceil(4.0 * double(In) / double(Out) * (1 + 1e-6))) + 1;
}

}  // namespace

const char* ResizeProblemText(TResizeResult Result) {
  switch (Result) {
    case TResizeResult::Done: return "resized";
    case TResizeResult::TooLarge: return "too large to resize (the resampler takes rows and buffers below 2 GiB)";
    case TResizeResult::NoMemory: return "out of memory while resizing it";
  }
  return "cannot resize it";
}

bool ResizeFits(uint32_t FromWidth, uint32_t FromHeight, uint32_t Width, uint32_t Height, TPixelLayout Layout) {
  if (!FromWidth || !FromHeight || !Width || !Height) return false;
  const uint64_t Channels = TPixelBuffer::ChannelsOf(Layout);
  // The strides, and the offset of the output's last row (stb forms row x stride in int).
  if (TPixelBuffer::StrideFor(FromWidth, Layout) > StbLimit) return false;
  if (uint64_t(TPixelBuffer::StrideFor(Width, Layout)) * Height > StbLimit) return false;
  // Its working memory, after stbir__calculate_memory: per side a contributor (two ints) and four
  // float coefficients for each output pixel (enlarging) or each input pixel and its margins
  // (reducing); a float row of the input with its margins; float rows of the output's width, one to
  // gather in and one for each input row an output row reads.
  const uint64_t WidthX = FilterWidth(FromWidth, Width), WidthY = FilterWidth(FromHeight, Height);
  const uint64_t RowX = FromWidth + WidthX / 2 * 2, RowY = FromHeight + WidthY / 2 * 2;
  const uint64_t Filters = (std::max<uint64_t>(Width, RowX) + std::max<uint64_t>(Height, RowY)) * (8 + 4 * 4);
  const uint64_t Decoded = RowX * Channels * 4;
  const uint64_t OutputRow = Width * Channels * 4;
  const uint64_t Memory = Filters + Decoded + OutputRow + OutputRow * (WidthY + 1);
  return Memory <= StbLimit;
}

TResizeResult ResizePixels(const TPixelBuffer& From, uint32_t Width, uint32_t Height, TPixelBuffer& To) {
  // Beyond stb's int the resize would compute wrong sizes and run off its buffers: refused whole.
  if (!ResizeFits(From.Width, From.Height, Width, Height, From.Layout)) return TResizeResult::TooLarge;
  To.Reset(Width, Height, From.Layout);
  const bool Alpha = From.Layout == TPixelLayout::Bgra;
  // Catmull-Rom rather than this version's default Mitchell: as sharp as Lanczos 2, with a single
  // negative lobe, so that an edge rings less than with Lanczos 3 (no darker ring beyond its first
  // pixel); on photos over 38 dB PSNR against ImageMagick's Lanczos 3 (scripts/bench-stamp prints it).
  const int Done = stbir_resize_uint8_generic(
      From.Bytes.data(), int(From.Width), int(From.Height), int(From.Stride), To.Bytes.data(), int(Width),
      int(Height), int(To.Stride), int(From.Channels()), Alpha ? 3 : STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
      STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_SRGB, nullptr);
  if (!Done) return TResizeResult::NoMemory;
  ZeroRowPadding(To);
  return TResizeResult::Done;
}

}  // namespace imagefile
