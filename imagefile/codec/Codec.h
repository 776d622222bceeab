// The codec layer: each format is decoded into, and encoded from, a pixel buffer that we own, natively
// by the format's own library, in the Windows build by Windows' own codecs through GDI+
// (GdiplusCodec_win.cpp); GDI+ only draws on that buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imagefile/ImageCheck.h"
#include "imagefile/ImageFormat.h"

namespace imagefile {

// How a buffer's pixels lie in memory: 8 bits a channel in the order GDI+ draws on
// (PixelFormat24bppRGB is B, G, R; PixelFormat32bppARGB is B, G, R, A, not premultiplied).
enum class TPixelLayout : uint8_t { Bgr, Bgra };

// Allocates like std::allocator but leaves new bytes as they are: resizing a fresh buffer touches none of
// its pages, so memory is spent only on the rows a decoder writes (a small file claiming a huge image
// fails as soon as its data ends, having cost no more than it held).
template <class T>
struct TUntouchedAllocator : std::allocator<T> {
  TUntouchedAllocator() = default;
  template <class U>
  TUntouchedAllocator(const TUntouchedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* At) noexcept {
    ::new (static_cast<void*>(At)) U;
  }
  template <class U, class... TArgs>
  void construct(U* At, TArgs&&... Args) {
    ::new (static_cast<void*>(At)) U(std::forward<TArgs>(Args)...);
  }
};

// An image's pixels, rows top to bottom as stored (no orientation applied), Stride bytes apart.
// A worker keeps one buffer and reuses its memory from image to image.
struct TPixelBuffer {
  uint32_t Width = 0;
  uint32_t Height = 0;
  TPixelLayout Layout = TPixelLayout::Bgr;
  size_t Stride = 0;  // a multiple of 4, as GdipCreateBitmapFromScan0 wants
  std::vector<uint8_t, TUntouchedAllocator<uint8_t>> Bytes;  // every byte written by whoever fills it

  static size_t ChannelsOf(TPixelLayout Of) { return Of == TPixelLayout::Bgra ? 4 : 3; }
  // A row's bytes for Width pixels, rounded up to a multiple of 4.
  static size_t StrideFor(uint32_t Width, TPixelLayout Of) { return (size_t(Width) * ChannelsOf(Of) + 3) & ~size_t(3); }
  size_t Channels() const { return ChannelsOf(Layout); }
  uint8_t* Row(uint32_t Y) { return Bytes.data() + size_t(Y) * Stride; }
  const uint8_t* Row(uint32_t Y) const { return Bytes.data() + size_t(Y) * Stride; }
  // Sizes the buffer for Width x Height in Layout (contents undefined until written, padding included).
  void Reset(uint32_t NewWidth, uint32_t NewHeight, TPixelLayout NewLayout) {
    Width = NewWidth;
    Height = NewHeight;
    Layout = NewLayout;
    Stride = StrideFor(Width, Layout);
    Bytes.resize(Stride * Height);
  }
};

// A rectangle of an image's pixels, in stored coordinates (rows as stored, no orientation applied).
struct TPixelRect {
  uint32_t X = 0, Y = 0, Width = 0, Height = 0;
};

// The colour model of the source's samples.
enum class TColourModel : uint8_t { Grey, Rgb, Cmyk, Palette };

// How a JPEG source was coded, as its decoder read it: what an encode at the source's own quality
// reuses instead of a fixed quality.
struct TJpegCoding {
  static constexpr int MaxTables = 4, MaxComponents = 4;
  struct TComponent {
    uint8_t H = 1, V = 1;  // sampling factors
    uint8_t Table = 0;     // which quantisation table
  };
  uint16_t Tables[MaxTables][64] = {};  // in natural (row by row) order
  bool HasTable[MaxTables] = {};
  TComponent Components[MaxComponents];
  int ComponentCount = 0;  // 0: not a JPEG source
  bool Progressive = false;
};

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
  TJpegCoding JpegCoding;          // a JPEG source's tables, sampling and mode
};

// The outcome of decoding or encoding: a problem in plain words, and the library's own words,
// when it had any, to add to our line. A success may carry words too: a warning about what the
// library dropped (metadata it could not use) while the pixels are whole.
struct TCodecResult {
  TProblem Problem = TProblem::None;
  std::string Detail;
  bool Ok() const { return Problem == TProblem::None; }
};

// What a caller lets a decoder leave out. A JPEG is then decoded already scaled down, by libjpeg's
// DCT scaling (to a half, a quarter or an eighth of its size), to the smallest size not below
// MinWidth x MinHeight (stored sides), for less work in the decoder and in what follows; every other decoder, and the Windows
// build's, delivers the full size. 0 x 0: the full size.
struct TDecodeOptions {
  uint32_t MinWidth = 0, MinHeight = 0;
};

// Decodes the first page or frame of Data (the whole file, mapped or read), refusing more than
// MaxPixels from its header before any pixel buffer is allocated. Grey, palette and 16-bit sources
// come out as 8-bit Bgr, or Bgra where they carry transparency; CMYK and YCCK are turned into sRGB
// (through the embedded profile, else the default CMYK profile; in the Windows build as Windows'
// GDI+ does). A library's warning about corrupt data is a failure (Corrupt or Truncated), never a
// partial image.
// Info's sizes are the file's; Pixels' may be smaller, as Options allow.
TCodecResult DecodeImage(const uint8_t* Data, size_t Size, uint64_t MaxPixels, TSourceInfo& Info,
                         TPixelBuffer& Pixels, const TDecodeOptions& Options = {});

struct TEncodeSettings {
  TImageFormat Format = TImageFormat::Jpeg;
  int Quality = 90;                          // JPEG and lossy WebP, 1..100
  bool Lossless = false;                     // WebP
  const std::vector<uint8_t>* Icc = nullptr; // an ICC profile to embed, or none
  // JPEG: the source's quantisation tables, sampling and mode instead of Quality (a grey source's
  // table serves all three channels; a CMYK or YCCK source's first three components give them).
  const TJpegCoding* SourceCoding = nullptr;
};

// Encodes Pixels into Out (replacing its contents). The output keeps the buffer's alpha where the
// format can hold it.
TCodecResult EncodeImage(const TPixelBuffer& Pixels, const TEncodeSettings& Settings, std::vector<uint8_t>& Out);

// The codec libraries in use and their versions, for --version: natively each library's own version
// (its version call where it has one, else its header's), in the Windows build Windows' own codecs.
std::string DescribeCodecLibraries();

}  // namespace imagefile
