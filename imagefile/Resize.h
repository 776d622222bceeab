// Resampling a picture to another size: the filter both builds share.
#pragma once

#include <cstdint>

#include "imagefile/codec/Codec.h"

namespace imagefile {

// Writes From resampled to Width x Height into To (its memory reused), in From's layout. The filter
// is stb_image_resize's Catmull-Rom cubic, separable, on linear light (sRGB samples turned linear and
// back), a Bgra buffer's colours weighted by their alpha (premultiplied) so that transparent pixels
// lend no colour; edges repeat the border pixels. False when its working memory cannot be had.
bool ResizePixels(const TPixelBuffer& From, uint32_t Width, uint32_t Height, TPixelBuffer& To);

}  // namespace imagefile
