// A JPEG's metadata segments (EXIF, XMP, ICC profile, IPTC) carried as bytes from a source photo to the
// re-encoded result, adjusted for an image that was turned upright.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imagefile {

struct TJpegMetadata {
  // Whole APPn segments, marker and length included, in source order: APP1 EXIF, APP1 XMP (standard
  // and extended), APP2 ICC profile (every chunk), APP13 IPTC (Photoshop resources).
  std::vector<std::vector<uint8_t>> Segments;
};

// A segment's payload (after its length field) that holds a chunk of an ICC profile.
bool IsIccPayload(uint8_t Marker, const uint8_t* Payload, size_t Size);

// An APP1 EXIF payload without its thumbnail (it would show the picture unmarked), everything else
// in it as it was; returns the payload's new size. Any other payload keeps its size and bytes.
size_t DropJpegExifThumbnail(uint8_t Marker, uint8_t* Payload, size_t Size);

// Collects the metadata segments before the first scan; false when Data is not a JPEG or its marker
// structure breaks before the first scan.
bool ExtractJpegMetadata(const uint8_t* Data, size_t Size, TJpegMetadata& Out);

// For an image now upright and Width x Height: EXIF Orientation := 1, PixelXDimension /
// PixelYDimension := Width / Height where present, the EXIF thumbnail dropped (it would show the
// picture as it was); XMP tiff:Orientation := 1 and its exif:PixelX/YDimension likewise.
void NormaliseJpegMetadata(TJpegMetadata& Meta, uint32_t Width, uint32_t Height);

// Removes the ICC profile's segments: for pixels that left the profile's colour model (CMYK or grey
// written as RGB).
void DropIccProfile(TJpegMetadata& Meta);

// Adds Icc as APP2 ICC_PROFILE segments (chunked as the format wants), after the others.
void AddIccProfile(TJpegMetadata& Meta, const std::vector<uint8_t>& Icc);

// Encoded with any EXIF, XMP, ICC or IPTC segment of the encoder's own removed and Meta's segments
// inserted after SOI (after a JFIF APP0 when the encoder wrote one). False when Encoded is not a JPEG.
bool SpliceJpegMetadata(const std::vector<uint8_t>& Encoded, const TJpegMetadata& Meta,
                        std::vector<uint8_t>& Out);

}  // namespace imagefile
