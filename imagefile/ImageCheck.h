// What a file's header says about its image (format, size, orientation) and whether its structure is
// whole, found without decoding: the reason a file cannot be stamped, in plain words.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imagefile/ImageFormat.h"

namespace imagefile {

enum class TProblem {
  None, NotFound, NotAFile, Empty, Unreadable, NotAnImage, Truncated, Corrupt,
  Unsupported, TooManyPixels, OutputExists, CannotWrite, SameAsInput, NoSpace
};

// The reason in plain words ("not found", "not a file", "empty", "not an image", ...).
const char* ProblemText(TProblem Problem);

struct THeaderInfo {
  TImageFormat Format = TImageFormat::Unknown;
  uint32_t Width = 0, Height = 0;  // as stored, before any orientation is applied
  uint16_t Orientation = 1;        // EXIF/TIFF 1..8, 1 when absent or invalid
  bool MultiFrame = false;         // more than one frame or page, where the header tells cheaply
  uint32_t PaletteSize = 0;        // the colours a PNG's PLTE chunk defines; 0 without one
  // The EXIF block, a TIFF structure (after a JPEG APP1's identifier, a PNG eXIf or WebP EXIF
  // chunk's data, a TIFF file itself), as its place in the file; ExifSize 0 without one.
  size_t ExifOffset = 0, ExifSize = 0;
};

// Sniffs the format, reads the image size from the header and refuses more than MaxPixels before
// anything is decoded, then checks the structure (JPEG markers to the main image's end marker, PNG
// chunks to IEND, GIF blocks to the trailer, TIFF strips and BMP pixel data within the file).
// Info holds what was learnt even when a problem is returned.
TProblem InspectImage(const uint8_t* Data, size_t Size, uint64_t MaxPixels, THeaderInfo& Info);

}  // namespace imagefile
