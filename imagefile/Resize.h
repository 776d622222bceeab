// Resampling a picture to another size: the filter both builds share.
#pragma once

#include <cstdint>

#include "imagefile/codec/Codec.h"

namespace imagefile {

enum class TResizeResult { Done, TooLarge, NoMemory };

// The reason a resize failed, in plain words for the user's line ("too large to resize ...").
const char* ResizeProblemText(TResizeResult Result);

// Whether the resampler can take From's sides to Width x Height in Layout. stb_image_resize counts
// in int: the sides, the strides, each output row's offset (the output's bytes up to its last row)
// and its working memory (about 36 bytes a pixel of an input row for Bgr, 40 for Bgra, plus its rows
// of the output's width for each input row one output row reads) must each stay below 2 GiB. So a
// row longer than about 59 million pixels (53 million with alpha), or an output of more than 2 GiB,
// is too large to resize; no photo comes near it.
bool ResizeFits(uint32_t FromWidth, uint32_t FromHeight, uint32_t Width, uint32_t Height, TPixelLayout Layout);

// Writes From resampled to Width x Height into To (its memory reused), in From's layout. The filter
// is stb_image_resize's Catmull-Rom cubic, separable, on linear light (sRGB samples turned linear and
// back), a Bgra buffer's colours weighted by their alpha (premultiplied) so that transparent pixels
// lend no colour; edges repeat the border pixels. TooLarge (To untouched) beyond ResizeFits, NoMemory
// when its working memory cannot be had.
TResizeResult ResizePixels(const TPixelBuffer& From, uint32_t Width, uint32_t Height, TPixelBuffer& To);

}  // namespace imagefile
