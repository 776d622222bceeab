// EXIF metadata as JPEG carries it (an APP1 segment holding a TIFF block): orientation, pixel
// dimensions and the embedded thumbnail.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imagefile {

class TTiffView;

// "Exif\0\0", the identifier before the TIFF block in an APP1 payload.
constexpr size_t ExifIdSize = 6;
bool IsExifPayload(const uint8_t* Payload, size_t Size);

// IFD0's Orientation: 1..8, or 1 when absent or out of range.
uint16_t ReadOrientation(const TTiffView& Tiff);

// Rewrites a TIFF block of EXIF data for an image that was turned upright and is now Width x Height:
// Orientation := 1 and PixelXDimension / PixelYDimension := Width / Height where present, in place;
// IFD1 (the thumbnail) unlinked and the thumbnail's bytes blanked. Returns the block's new size,
// smaller than Size when the thumbnail and IFD1 lay at its end and were cut.
size_t NormaliseExifTiff(uint8_t* Data, size_t Size, uint32_t Width, uint32_t Height);

// Rewrites a TIFF block of EXIF data without its thumbnail, every other field as it was: IFD1
// unlinked and the thumbnail's bytes blanked. Returns the block's new size, as above.
size_t DropExifThumbnail(uint8_t* Data, size_t Size);

}  // namespace imagefile
