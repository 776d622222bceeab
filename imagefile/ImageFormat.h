// The image formats lumstamp reads, told apart by their first bytes rather than by file names.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imagefile {

enum class TImageFormat { Unknown, Jpeg, Png, Bmp, Gif, Tiff, Ico, WebP };

// The format whose signature the data starts with; Unknown for anything else, short data included.
TImageFormat SniffFormat(const uint8_t* Data, size_t Size);

// The format's usual name ("JPEG", "PNG", ...; "unknown" for Unknown).
const char* FormatName(TImageFormat Format);

}  // namespace imagefile
