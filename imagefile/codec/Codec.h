// The codec layer: each format is decoded into, and encoded from, a pixel buffer that we own, natively
// by the format's own library, in the Windows build by Windows' own codecs through GDI+
// (GdiplusCodec_win.cpp); GDI+ only draws on that buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imagefile/ImageCheck.h"
#include "imagefile/ImageFormat.h"

namespace imagefile {

// How a buffer's pixels lie in memory: 8 bits a channel in the order GDI+ draws on
// (PixelFormat24bppRGB is B, G, R; PixelFormat32bppARGB is B, G, R, A, not premultiplied).
enum class TPixelLayout : uint8_t { Bgr, Bgra };

// An image's pixels, rows top to bottom as stored (no orientation applied), Stride bytes apart.
// A worker keeps one buffer and reuses its memory from image to image.
struct TPixelBuffer {
  uint32_t Width = 0;
  uint32_t Height = 0;
  TPixelLayout Layout = TPixelLayout::Bgr;
  size_t Stride = 0;  // a multiple of 4, as GdipCreateBitmapFromScan0 wants
  std::vector<uint8_t> Bytes;

  static size_t ChannelsOf(TPixelLayout Of) { return Of == TPixelLayout::Bgra ? 4 : 3; }
  // A row's bytes for Width pixels, rounded up to a multiple of 4.
  static size_t StrideFor(uint32_t Width, TPixelLayout Of) { return (size_t(Width) * ChannelsOf(Of) + 3) & ~size_t(3); }
  size_t Channels() const { return ChannelsOf(Layout); }
  uint8_t* Row(uint32_t Y) { return Bytes.data() + size_t(Y) * Stride; }
  const uint8_t* Row(uint32_t Y) const { return Bytes.data() + size_t(Y) * Stride; }
  // Sizes the buffer for Width x Height in Layout (contents undefined until written).
  void Reset(uint32_t NewWidth, uint32_t NewHeight, TPixelLayout NewLayout) {
    Width = NewWidth;
    Height = NewHeight;
    Layout = NewLayout;
    Stride = StrideFor(Width, Layout);
    Bytes.resize(Stride * Height);
  }
};

// The colour model of the source's samples.
enum class TColourModel : uint8_t { Grey, Rgb, Cmyk, Palette };

// What decoding learnt of the source besides its pixels.
struct TSourceInfo {
  TImageFormat Format = TImageFormat::Unknown;
  uint32_t Width = 0, Height = 0;  // as stored
  uint16_t Orientation = 1;        // EXIF or TIFF 1..8, not applied to the pixels
  TColourModel Model = TColourModel::Rgb;
  uint8_t BitsPerChannel = 8;      // of the source; the buffer always has 8
  uint32_t Frames = 1;             // pages or frames the file holds, where the library tells cheaply
  bool Alpha = false;              // the source carries transparency (the buffer is then Bgra)
  bool Lossless = false;           // a lossless WebP
  std::vector<uint8_t> Icc;        // the source's ICC profile as stored, empty without one
};

// The outcome of decoding or encoding: a problem in plain words, and the library's own words,
// when it had any, to add to our line.
struct TCodecResult {
  TProblem Problem = TProblem::None;
  std::string Detail;
  bool Ok() const { return Problem == TProblem::None; }
};

// Decodes the first page or frame of Data (the whole file, mapped or read), refusing more than
// MaxPixels from its header before any pixel buffer is allocated. Grey, palette and 16-bit sources
// come out as 8-bit Bgr, or Bgra where they carry transparency; CMYK and YCCK are turned into sRGB
// (through the embedded profile, else the default CMYK profile; in the Windows build as Windows'
// GDI+ does). A library's warning about corrupt data is a failure (Corrupt or Truncated), never a
// partial image.
TCodecResult DecodeImage(const uint8_t* Data, size_t Size, uint64_t MaxPixels, TSourceInfo& Info,
                         TPixelBuffer& Pixels);

struct TEncodeSettings {
  TImageFormat Format = TImageFormat::Jpeg;
  int Quality = 90;                          // JPEG and lossy WebP, 1..100
  bool Lossless = false;                     // WebP
  const std::vector<uint8_t>* Icc = nullptr; // an ICC profile to embed, or none
};

// Encodes Pixels into Out (replacing its contents). The output keeps the buffer's alpha where the
// format can hold it.
TCodecResult EncodeImage(const TPixelBuffer& Pixels, const TEncodeSettings& Settings, std::vector<uint8_t>& Out);

}  // namespace imagefile
