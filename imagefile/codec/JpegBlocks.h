// A JPEG edited by its blocks: only the MCUs whose pixels a drawing changes are encoded again, with
// the source's own quantisation tables and sampling; every other block keeps its coefficients.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imagefile/codec/Codec.h"

namespace imagefile {

// Draws on Pixels, the decoded Bgr pixels of Region (whole MCUs around what was asked, clipped to
// the image); false when drawing failed (the edit then fails).
using TDrawRegion = bool (*)(void* Context, TPixelBuffer& Pixels, const TPixelRect& Region);

// The output's Huffman tables. Optimised tables cost a second pass over every coefficient of the
// image (a 12-megapixel photo: about 0.09 s on top of 0.11 s) and save 4 to 10% of its bytes;
// the standard tables make a source whose tables were optimised grow by as much.
enum class TJpegHuffman : uint8_t {
  // A sequential source's own tables, its untouched MCUs' data copied as bits (the size kept); a
  // symbol the tables lack gets a code that leaves the others' (see JpegBlocks.cpp). Where that
  // cannot be, libjpeg writes every block: at the source's tables with codes split for the symbols
  // they lack, else optimised, as for a progressive source.
  AsTheSource,
  Optimised,
  Standard,
};

struct TJpegBlockEdit {
  TPixelRect Touched;           // every pixel the drawing can change
  // Every marker segment of the source (APPn: JFIF, EXIF, XMP, IPTC, ICC, Adobe...; COM) as bytes,
  // with the EXIF thumbnail dropped; false: only JFIF, ICC and Adobe, what the colours need.
  bool KeepMetadata = true;
  TJpegHuffman Huffman = TJpegHuffman::AsTheSource;
};

struct TJpegBlockStats {
  uint32_t Mcus = 0;          // in the image
  uint32_t McusDecoded = 0;   // decoded to pixels for the drawing
  uint32_t McusReplaced = 0;  // whose coefficients changed
  // The source's entropy-coded data was copied around the MCUs coded afresh, rather than every block
  // written again; so many untouched MCUs were coded again all the same (their symbol's code changed).
  bool Copied = false;
  uint32_t McusTranscoded = 0;
};

// Edits the JPEG Data (the whole file) into Out (replacing its contents): decodes the MCUs under
// Edit.Touched, lets Draw change their pixels, and writes the source's coefficients with the
// changed MCUs encoded again, in the source's mode (baseline or progressive) and restart interval.
// MaxPixels is checked from the header before anything big is allocated. Grey, YCbCr and RGB sources
// only: CMYK and YCCK are Unsupported (a full decode turns them into sRGB). Same bytes every run.
// Not reentrant within a thread: Draw must not start another edit.
TCodecResult EditJpegBlocks(const uint8_t* Data, size_t Size, uint64_t MaxPixels, const TJpegBlockEdit& Edit,
                            TDrawRegion Draw, void* Context, std::vector<uint8_t>& Out,
                            TJpegBlockStats* Stats = nullptr);

// Each thread keeps the coefficients' memory of its last edit for the next (the pages stay mapped);
// this gives the calling thread's back.
void ReleaseJpegBlockMemory();

}  // namespace imagefile
