// Format signatures: the magic numbers each format's files begin with.
#include "imagefile/ImageFormat.h"

#include <cstring>

#include "imagefile/Bytes.h"

namespace imagefile {

namespace {

bool StartsWith(const uint8_t* Data, size_t Size, const char* Magic, size_t MagicSize) {
  return Size >= MagicSize && std::memcmp(Data, Magic, MagicSize) == 0;
}

// "BM" alone is too weak a signature (a text file may start with it): the DIB header that follows
// must have one of the sizes the format defines.
bool IsBmp(const uint8_t* Data, size_t Size) {
  if (!StartsWith(Data, Size, "BM", 2) || Size < 18) return false;
  switch (LoadLE32(Data + 14)) {
    case 12: case 16: case 40: case 52: case 56: case 64: case 108: case 124: return true;
    default: return false;
  }
}

// An icon directory: reserved 0, type 1, at least one image.
bool IsIco(const uint8_t* Data, size_t Size) {
  return Size >= 6 && LoadLE16(Data) == 0 && LoadLE16(Data + 2) == 1 && LoadLE16(Data + 4) != 0;
}

}  // namespace

TImageFormat SniffFormat(const uint8_t* Data, size_t Size) {
  if (StartsWith(Data, Size, "\xFF\xD8\xFF", 3)) return TImageFormat::Jpeg;
  if (StartsWith(Data, Size, "\x89PNG\r\n\x1A\n", 8)) return TImageFormat::Png;
  if (StartsWith(Data, Size, "GIF87a", 6) || StartsWith(Data, Size, "GIF89a", 6)) return TImageFormat::Gif;
  // Classic TIFF (42) and BigTIFF (43), in either byte order.
  if (StartsWith(Data, Size, "II*\0", 4) || StartsWith(Data, Size, "MM\0*", 4) ||
      StartsWith(Data, Size, "II+\0", 4) || StartsWith(Data, Size, "MM\0+", 4))
    return TImageFormat::Tiff;
  // A RIFF container of the WebP form: "RIFF", its size, "WEBP".
  if (StartsWith(Data, Size, "RIFF", 4) && Size >= 12 && std::memcmp(Data + 8, "WEBP", 4) == 0) return TImageFormat::WebP;
  if (IsBmp(Data, Size)) return TImageFormat::Bmp;
  if (IsIco(Data, Size)) return TImageFormat::Ico;
  return TImageFormat::Unknown;
}

const char* FormatName(TImageFormat Format) {
  switch (Format) {
    case TImageFormat::Jpeg: return "JPEG";
    case TImageFormat::Png: return "PNG";
    case TImageFormat::Bmp: return "BMP";
    case TImageFormat::Gif: return "GIF";
    case TImageFormat::Tiff: return "TIFF";
    case TImageFormat::Ico: return "ICO";
    case TImageFormat::WebP: return "WebP";
    case TImageFormat::Unknown: break;
  }
  return "unknown";
}

}  // namespace imagefile
