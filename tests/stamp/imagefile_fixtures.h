// Small image files assembled byte by byte for the imagefile tests: each shows one structure or fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "imagefile/ImageCheck.h"

// Problems show as their words in test failures.
namespace imagefile {
inline void PrintTo(TProblem Problem, std::ostream* Out) { *Out << ProblemText(Problem); }
}  // namespace imagefile

namespace imagefile_fixtures {

using TBytes = std::vector<uint8_t>;

TBytes Bytes(const std::string& Text);
void Append(TBytes& To, const TBytes& From);
TBytes Cut(const TBytes& Data, size_t Size);

// A marker segment: 0xFF, Marker, big-endian length, Payload.
TBytes JpegSegment(uint8_t Marker, const TBytes& Payload);
// APP1 "Exif\0\0" + a TIFF block.
TBytes ExifSegment(const TBytes& Tiff);
// APP1 with the standard XMP identifier + the packet text.
TBytes XmpSegment(const std::string& Packet);

// Entropy-coded bytes with stuffed 0xFF 0x00 pairs, restart markers, and a fill byte before the next marker.
TBytes DefaultScanData();

// A JPEG's marker structure (the entropy-coded data is not a real picture): SOI, JFIF APP0, Apps,
// DQT, SOF0, DHT, then Scans scans of ScanData each, then EOI.
struct TJpegSpec {
  uint16_t Width = 16, Height = 8;
  bool Jfif = true;
  std::vector<TBytes> Apps{};
  int Scans = 1;
  TBytes ScanData = DefaultScanData();
  bool EndMarker = true;
};
TBytes MakeJpeg(const TJpegSpec& Spec);
// Offset of the first SOS marker.
size_t FindScan(const TBytes& Jpeg);
// The markers of a JPEG's segments up to and including the first SOS, read naively by length.
std::vector<uint8_t> MarkersToScan(const TBytes& Jpeg);

// An EXIF TIFF block laid out as cameras write it: header, IFD0 (Make, Orientation, Exif IFD pointer),
// the Make string, the Exif IFD (PixelXDimension, PixelYDimension), IFD1 and the thumbnail last.
struct TExifSpec {
  bool BigEndian = false;
  int Orientation = 0;       // 0: no Orientation entry
  uint16_t DimensionType = 0;  // 0: no Exif IFD; 3 (SHORT) or 4 (LONG)
  uint32_t PixelX = 0, PixelY = 0;
  TBytes Thumbnail{};        // empty: no IFD1
  bool ThumbnailFirst = false;  // the thumbnail placed right after the header, before IFD0
};
struct TExifLayout {
  TBytes Tiff;
  size_t OrientationValue = 0, PixelXValue = 0, PixelYValue = 0;  // offsets of the values
  size_t NextIfdField = 0;   // IFD0's link to IFD1
  size_t Ifd1 = 0, ThumbnailOffset = 0;
  size_t MakeOffset = 0;     // the out-of-line Make string "Camera"
};
TExifLayout MakeExif(const TExifSpec& Spec);
uint32_t ReadU16(const TBytes& Data, size_t Offset, bool BigEndian);
uint32_t ReadU32(const TBytes& Data, size_t Offset, bool BigEndian);

// A PNG chunk with its CRC.
TBytes PngChunk(const char* Type, const TBytes& Data);
TBytes PngHeader(uint32_t Width, uint32_t Height, uint8_t Depth = 8, uint8_t ColorType = 2);
// Signature, IHDR, Extra chunks, one IDAT, IEND.
TBytes MakePng(uint32_t Width, uint32_t Height, const std::vector<TBytes>& Extra = {});

// A 24-bit BMP with a BITMAPINFOHEADER and all its rows (Height < 0: top-down).
TBytes MakeBmp(int32_t Width, int32_t Height);
// A GIF with one global colour table and one frame per entry of FrameSizes.
TBytes MakeGif(uint16_t Width, uint16_t Height, const std::vector<std::pair<uint16_t, uint16_t>>& FrameSizes);
// A WebP's container (the bitstream inside is not a real picture): "RIFF", its size, "WEBP", then one
// "VP8L" (or, Lossy, "VP8 ") chunk of Width x Height; Extended puts a "VP8X" canvas header first,
// then an "EXIF" chunk holding Exif when it is not empty, then Frames "ANMF" chunks (0: the one image).
struct TWebpSpec {
  uint32_t Width = 16, Height = 8;
  bool Lossy = false;
  bool Extended = false;
  TBytes Exif{};
  int Frames = 0;
};
TBytes MakeWebp(const TWebpSpec& Spec);
// A chunk of the RIFF container: four-character code, little-endian size, data padded to even.
TBytes WebpChunk(const char* Type, const TBytes& Data);

// A one-strip 8-bit grey TIFF; Pages > 1 links further IFDs.
TBytes MakeTiff(bool BigEndian, uint32_t Width, uint32_t Height, int Orientation = 0, int Pages = 1);

}  // namespace imagefile_fixtures
