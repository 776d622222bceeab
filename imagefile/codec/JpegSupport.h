// What the JPEG codec and the block editor share on libjpeg-turbo: the silent error manager, the
// problem a failure means, and output written straight into a vector.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>  // jpeglib.h wants FILE and size_t declared first
#include <vector>

#include <jpeglib.h>

#include "imagefile/ImageCheck.h"
#include "imagefile/JpegHeader.h"

namespace imagefile {

// libjpeg's error manager: an error or any warning ends the work at once (longjmp back to the call
// that started it) with the library's words kept; nothing is printed and nothing exits. The frames a
// longjmp crosses must hold no objects with destructors.
struct TJpegErrors {
  jpeg_error_mgr Manager;  // first: libjpeg hands out a pointer to it
  std::jmp_buf Return;
  int Code = 0;
  bool Warning = false;
  // While the ICC chunks are read: a broken chunk sequence drops the profile rather than the image.
  bool TolerateWarnings = false;
  char Text[JMSG_LENGTH_MAX] = {};
};

void InstallJpegErrors(TJpegErrors& Errors);

// What a failed decode means in plain words: data that ends early is truncated, every other warning
// corrupt; errors by kind.
TProblem JpegDecodeProblem(const TJpegErrors& Errors);

// The eighths of its stored size, 1, 2, 4 or 8, at which a Width x Height JPEG decodes to the smallest
// size not below MinWidth x MinHeight; libjpeg's scaled size of a side is the side times the eighths,
// divided by 8 and rounded up. 8 (the full size) where none smaller will do, and for 0 x 0. Only the
// halvings: libjpeg's inverse DCTs at 3, 5, 6 and 7 eighths cut each block's spectrum short and ring,
// a grey ring 10 to 30 levels deep up to 3 pixels from a thin dark line on white, which a resampler
// shrinking by less than about 2.5 times leaves visible; those at 1/8, 1/4 and 1/2 leave none.
unsigned JpegScaleEighths(uint32_t Width, uint32_t Height, uint32_t MinWidth, uint32_t MinHeight);

// A table of the checked header as libjpeg's structure holds it.
JHUFF_TBL LibjpegHuffmanTable(const TJpegHuffmanTable& Table);

// libjpeg's output written into a vector, grown as needed; the vector's memory is reused from image
// to image.
struct TVectorDestination {
  jpeg_destination_mgr Manager;  // first: libjpeg hands out a pointer to it
  std::vector<uint8_t>* Out = nullptr;
};

// Points Jpeg's output at Destination, which must outlive the compression.
void UseVectorDestination(j_compress_ptr Jpeg, TVectorDestination& Destination, std::vector<uint8_t>& Out);

}  // namespace imagefile
