// BMP read and written by our own code: palette (with RLE4/RLE8), 16-, 24- and 32-bit pixels with
// bit-field masks, OS/2 to V5 headers, top-down and bottom-up rows.
#include <algorithm>
#include <bit>
#include <cstring>

#include "imagefile/BmpHeader.h"
#include "imagefile/Bytes.h"
#include "imagefile/codec/Formats.h"

namespace imagefile {

namespace {

// One channel of a 16- or 32-bit pixel: where its bits are and how to widen them to 8 bits.
struct TChannel {
  uint32_t Mask = 0;
  int Shift = 0;
  uint32_t Max = 0;  // the largest value the field holds; 0 without the channel

  // False for a mask whose bits are not contiguous.
  bool Set(uint32_t NewMask) {
    Mask = NewMask;
    if (Mask == 0) return true;
    Shift = std::countr_zero(Mask);
    Max = Mask >> Shift;
    return (Max & (Max + 1)) == 0;
  }
  uint8_t Get(uint32_t Pixel) const {
    if (Max == 0) return 0;
    return uint8_t((uint64_t((Pixel & Mask) >> Shift) * 255 + Max / 2) / Max);
  }
  int Bits() const { return std::popcount(Max); }
};

struct TColour {
  uint8_t B = 0, G = 0, R = 0;
};

void PutPixel(uint8_t* To, TPixelLayout Layout, uint8_t B, uint8_t G, uint8_t R, uint8_t A) {
  To[0] = B;
  To[1] = G;
  To[2] = R;
  if (Layout == TPixelLayout::Bgra) To[3] = A;
}

TCodecResult Fail(TProblem Problem, const char* Detail) { return {Problem, Detail}; }

// Walks an RLE8 or RLE4 stream from the bottom row up (as stored), handing every pixel it sets to
// Put(X, StoredRow, Index). Runs may reach into a row's padding (ImageMagick's do; those pixels are
// dropped) but not past it, nor past the last row: that is corrupt. A stream that ends before its
// end-of-bitmap code while pixels remain is truncated. Skipped is set when deltas or early end codes
// leave pixels unset.
template <class TPut>
TCodecResult WalkRle(const uint8_t* P, size_t N, const TBmpHeader& Header, bool& Skipped, TPut&& Put) {
  const bool Four = Header.Compression == BmpRle4;
  const uint64_t Width = Header.Width, Height = Header.Height, Padded = Header.RowBytes() * 8 / Header.Bits;
  uint64_t X = 0, Y = 0;
  size_t Pos = 0;
  Skipped = false;
  auto AllSet = [&] { return Y >= Height || (Y == Height - 1 && X >= Width); };
  auto PutRun = [&](uint32_t Count, auto&& IndexAt) {
    for (uint32_t I = 0; I < Count && X + I < Width; ++I) Put(uint32_t(X + I), uint32_t(Y), uint8_t(IndexAt(I)));
    X += Count;
  };
  for (;;) {
    if (N - Pos < 2) return AllSet() ? TCodecResult{} : Fail(TProblem::Truncated, "the RLE data ends early");
    const uint8_t A = P[Pos], B = P[Pos + 1];
    Pos += 2;
    if (A > 0) {  // a run of A pixels
      if (Y >= Height || X + A > Padded) return Fail(TProblem::Corrupt, "an RLE run goes past the image");
      PutRun(A, [&](uint32_t I) { return Four ? (I & 1 ? B & 15 : B >> 4) : B; });
    } else if (B == 0) {  // end of line
      if (Y >= Height) return Fail(TProblem::Corrupt, "the RLE data goes past the image");
      if (X < Width) Skipped = true;
      X = 0;
      ++Y;
    } else if (B == 1) {  // end of bitmap
      if (!AllSet()) Skipped = true;
      return {};
    } else if (B == 2) {  // delta: move right and up
      if (N - Pos < 2) return Fail(TProblem::Truncated, "the RLE data ends early");
      const uint8_t Dx = P[Pos], Dy = P[Pos + 1];
      Pos += 2;
      X += Dx;
      Y += Dy;
      if (Dx || Dy) Skipped = true;
      if (Y >= Height || X > Padded) return Fail(TProblem::Corrupt, "an RLE delta goes past the image");
    } else {  // absolute: B pixels as they are, padded to a 16-bit boundary
      const size_t Bytes = Four ? (B + 1u) / 2 : B;
      if (Y >= Height || X + B > Padded) return Fail(TProblem::Corrupt, "an RLE run goes past the image");
      if (N - Pos < Bytes) return Fail(TProblem::Truncated, "the RLE data ends early");
      const uint8_t* Literal = P + Pos;
      PutRun(B, [&](uint32_t I) { return Four ? (I & 1 ? Literal[I / 2] & 15 : Literal[I / 2] >> 4) : Literal[I]; });
      Pos += std::min(N - Pos, (Bytes + 1) & ~size_t(1));
    }
  }
}

}  // namespace

TCodecResult DecodeBmp(const uint8_t* Data, size_t Size, uint64_t MaxPixels, TSourceInfo& Info, TPixelBuffer& Pixels) {
  Info.Format = TImageFormat::Bmp;
  if (SniffFormat(Data, Size) != TImageFormat::Bmp) return {TProblem::NotAnImage, {}};
  TBmpHeader H;
  const TProblem Problem = ReadBmpHeader(Data, Size, MaxPixels, H);
  Info.Width = H.Width;
  Info.Height = H.Height;
  if (Problem != TProblem::None) return {Problem, {}};

  // OS/2 2.x numbers its own compressions (Huffman, RLE24) where Windows has bit fields.
  const bool Os2 = H.HeaderSize == 12 || H.HeaderSize == 16 || H.HeaderSize == 64;
  const bool Rle = H.Compression == BmpRle8 || H.Compression == BmpRle4;
  if ((Os2 && H.Compression > BmpRle4) || (!Rle && !H.Uncompressed()))
    return Fail(TProblem::Unsupported, "this BMP compression is not supported");
  const uint16_t Bits = H.Bits;
  const bool LayoutOk = H.Compression == BmpRle8 ? Bits == 8
                        : H.Compression == BmpRle4 ? Bits == 4
                        : H.Compression == BmpRgb || Bits == 16 || Bits == 32;
  if (!LayoutOk) return Fail(TProblem::Corrupt, "the compression does not fit the bits per pixel");

  TColour Palette[256] = {};
  TChannel Red, Green, Blue, Alpha;
  if (Bits <= 8) {
    // Indices past the colours the file defines read as black.
    const uint32_t Entries = 1u << Bits;
    uint32_t Count = H.ColoursUsed && H.ColoursUsed < Entries ? H.ColoursUsed : Entries;
    const uint64_t End = std::min<uint64_t>(H.PixelOffset, Size);
    Count = uint32_t(std::min<uint64_t>(Count, End > H.PaletteOffset ? (End - H.PaletteOffset) / H.PaletteEntrySize : 0));
    for (uint32_t I = 0; I < Count; ++I) {
      const uint8_t* E = Data + H.PaletteOffset + size_t(I) * H.PaletteEntrySize;
      Palette[I] = {E[0], E[1], E[2]};
    }
    Info.Model = TColourModel::Palette;
    Info.BitsPerChannel = 8;
  } else if (Bits == 16 || Bits == 32) {
    if (!Red.Set(H.RedMask) || !Green.Set(H.GreenMask) || !Blue.Set(H.BlueMask) || !Alpha.Set(H.AlphaMask))
      return Fail(TProblem::Corrupt, "a colour mask's bits are not contiguous");
    Info.BitsPerChannel = uint8_t(std::max({Red.Bits(), Green.Bits(), Blue.Bits()}));
  }
  if (H.ProfileSize) Info.Icc.assign(Data + H.ProfileOffset, Data + H.ProfileOffset + H.ProfileSize);
  Info.Alpha = Alpha.Max != 0;

  const uint8_t* Stream = Data + H.PixelOffset;
  const size_t StreamSize = Size - H.PixelOffset;
  if (Rle) {
    // A first pass checks the whole stream before any pixel buffer exists, and tells whether pixels
    // are left unset: those come out transparent, as browsers show them.
    bool Skipped = false;
    const TCodecResult Checked = WalkRle(Stream, StreamSize, H, Skipped, [](uint32_t, uint32_t, uint8_t) {});
    if (!Checked.Ok()) return Checked;
    Info.Alpha = Skipped;
  }

  const TPixelLayout Layout = Info.Alpha ? TPixelLayout::Bgra : TPixelLayout::Bgr;
  Pixels.Reset(H.Width, H.Height, Layout);
  std::fill(Pixels.Bytes.begin(), Pixels.Bytes.end(), uint8_t(0));
  const size_t Channels = Pixels.Channels();
  auto OutRow = [&](uint32_t StoredRow) { return Pixels.Row(H.TopDown ? StoredRow : H.Height - 1 - StoredRow); };

  if (Rle) {
    bool Skipped = false;
    WalkRle(Stream, StreamSize, H, Skipped, [&](uint32_t X, uint32_t Y, uint8_t Index) {
      const TColour& C = Palette[Index];
      PutPixel(OutRow(Y) + X * Channels, Layout, C.B, C.G, C.R, 255);
    });
    return {};
  }

  const size_t RowBytes = size_t(H.RowBytes());
  for (uint32_t Y = 0; Y < H.Height; ++Y) {
    const uint8_t* In = Stream + size_t(Y) * RowBytes;
    uint8_t* Out = OutRow(Y);
    for (uint32_t X = 0; X < H.Width; ++X, Out += Channels) {
      if (Bits <= 8) {
        const uint32_t PerByte = 8 / Bits, Shift = 8 - Bits * (X % PerByte + 1);
        const TColour& C = Palette[(In[X / PerByte] >> Shift) & ((1u << Bits) - 1)];
        PutPixel(Out, Layout, C.B, C.G, C.R, 255);
      } else if (Bits == 24) {
        PutPixel(Out, Layout, In[X * 3], In[X * 3 + 1], In[X * 3 + 2], 255);
      } else {
        const uint32_t V = Bits == 16 ? LoadLE16(In + X * 2) : LoadLE32(In + X * 4);
        PutPixel(Out, Layout, Blue.Get(V), Green.Get(V), Red.Get(V), Alpha.Get(V));
      }
    }
  }
  return {};
}

namespace {

void Put16(std::vector<uint8_t>& Out, uint16_t V) { Out.insert(Out.end(), {uint8_t(V), uint8_t(V >> 8)}); }
void Put32(std::vector<uint8_t>& Out, uint32_t V) {
  Out.insert(Out.end(), {uint8_t(V), uint8_t(V >> 8), uint8_t(V >> 16), uint8_t(V >> 24)});
}

constexpr uint32_t ColourSpaceSrgb = 0x73524742;      // 'sRGB'
constexpr uint32_t ColourSpaceEmbedded = 0x4D424544;  // 'MBED'
constexpr uint32_t IntentImages = 4;                  // LCS_GM_IMAGES: perceptual
constexpr uint32_t PixelsPerMetre = 2835;             // 72 dots per inch

}  // namespace

// Bgr: 24-bit BI_RGB rows, bottom-up, under a BITMAPINFOHEADER. Bgra: 32-bit with BI_BITFIELDS masks
// (alpha included) under a BITMAPV5HEADER, as other programs write alpha. A profile to embed needs the
// V5 header too, and follows the pixels.
TCodecResult EncodeBmp(const TPixelBuffer& Pixels, const TEncodeSettings& Settings, std::vector<uint8_t>& Out) {
  Out.clear();
  const bool Alpha = Pixels.Layout == TPixelLayout::Bgra;
  const bool HasIcc = Settings.Icc && !Settings.Icc->empty();
  const uint32_t HeaderSize = Alpha || HasIcc ? 124 : 40;
  const uint16_t Bits = Alpha ? 32 : 24;
  const uint64_t RowBytes = (uint64_t(Pixels.Width) * Bits + 31) / 32 * 4;
  const uint64_t ImageBytes = RowBytes * Pixels.Height;
  const uint64_t PixelOffset = 14 + HeaderSize;
  const uint64_t Total = PixelOffset + ImageBytes + (HasIcc ? Settings.Icc->size() : 0);
  if (Pixels.Width == 0 || Pixels.Height == 0 || Pixels.Width > 0x7FFFFFFF || Pixels.Height > 0x7FFFFFFF)
    return Fail(TProblem::Unsupported, "no pixels to write");
  if (Total > 0xFFFFFFFF) return Fail(TProblem::Unsupported, "too large for a BMP file");
  Out.reserve(size_t(Total));

  Out.insert(Out.end(), {'B', 'M'});
  Put32(Out, uint32_t(Total));
  Put32(Out, 0);
  Put32(Out, uint32_t(PixelOffset));
  Put32(Out, HeaderSize);
  Put32(Out, Pixels.Width);
  Put32(Out, Pixels.Height);  // positive: bottom-up
  Put16(Out, 1);
  Put16(Out, Bits);
  Put32(Out, Alpha ? BmpBitFields : BmpRgb);
  Put32(Out, uint32_t(ImageBytes));
  Put32(Out, PixelsPerMetre);
  Put32(Out, PixelsPerMetre);
  Put32(Out, 0);
  Put32(Out, 0);
  if (HeaderSize == 124) {
    for (uint32_t Mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) Put32(Out, Alpha ? Mask : 0);
    Put32(Out, HasIcc ? ColourSpaceEmbedded : ColourSpaceSrgb);
    Out.resize(Out.size() + 36 + 12, 0);  // end points and gamma: unused with these colour spaces
    Put32(Out, IntentImages);
    Put32(Out, HasIcc ? uint32_t(HeaderSize + ImageBytes) : 0);  // from the header's start
    Put32(Out, HasIcc ? uint32_t(Settings.Icc->size()) : 0);
    Put32(Out, 0);
  }
  const size_t Bytes = size_t(Pixels.Width) * Pixels.Channels();
  for (uint32_t Y = Pixels.Height; Y-- > 0;) {
    const uint8_t* Row = Pixels.Row(Y);
    Out.insert(Out.end(), Row, Row + Bytes);
    Out.resize(Out.size() + size_t(RowBytes - Bytes), 0);
  }
  if (HasIcc) Out.insert(Out.end(), Settings.Icc->begin(), Settings.Icc->end());
  return {};
}

}  // namespace imagefile
