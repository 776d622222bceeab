// Fuzzes a JPEG's way through lumstamp: the structure check (InspectImage: the marker walk of
// TJpegReader), then by the input's size either the block editor (EditJpegBlocks: its own pass over the
// scan, the copy of the untouched MCUs, libjpeg where it cannot), drawing a filled rectangle over the
// middle of the picture, or the full decode (DecodeImage through libjpeg), scaled down or not.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "imagefile/ImageCheck.h"
#include "imagefile/codec/Codec.h"
#include "imagefile/codec/JpegBlocks.h"

namespace {

using namespace imagefile;

// Where the drawing goes, in the picture's coordinates.
struct TDrawing {
  TPixelRect Rect;
  uint32_t Calls = 0;
};

// Fills the part of Rect that lies in Region with one colour: some decoded MCUs change, some do not.
bool FillRectangle(void* Context, TPixelBuffer& Pixels, const TPixelRect& Region) {
  auto& Drawing = *static_cast<TDrawing*>(Context);
  ++Drawing.Calls;
  fuzz::Require(Pixels.Width == Region.Width && Pixels.Height == Region.Height, "the pixels are the region's");
  const uint64_t Left = std::max<uint64_t>(Drawing.Rect.X, Region.X);
  const uint64_t Top = std::max<uint64_t>(Drawing.Rect.Y, Region.Y);
  const uint64_t Right = std::min<uint64_t>(uint64_t(Drawing.Rect.X) + Drawing.Rect.Width, uint64_t(Region.X) + Region.Width);
  const uint64_t Bottom = std::min<uint64_t>(uint64_t(Drawing.Rect.Y) + Drawing.Rect.Height, uint64_t(Region.Y) + Region.Height);
  const size_t Channels = Pixels.Channels();
  for (uint64_t Y = Top; Y < Bottom; ++Y) {
    uint8_t* Row = Pixels.Row(uint32_t(Y - Region.Y));
    for (uint64_t X = Left; X < Right; ++X) {
      uint8_t* Pixel = Row + (X - Region.X) * Channels;
      Pixel[0] = 0x30;
      Pixel[1] = 0xC0;
      Pixel[2] = 0xF0;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const fuzz::TInput Input(Data, Size);
  THeaderInfo Header;
  if (InspectImage(Input.Data(), Input.Size(), fuzz::MaxPixels, Header) != TProblem::None) return 0;
  if (Header.Format != TImageFormat::Jpeg) return 0;

  if (Size % 2 == 0) {
    // The default JPEG to JPEG path; a stamp touches the middle of the picture, its top-left corner, or
    // lies wholly off it (by the input's size, so that a regression input keeps its placement).
    TJpegBlockEdit Edit;
    switch (Size / 2 % 3) {
      case 0:
        Edit.Touched = {Header.Width / 4, Header.Height / 4, std::max(1u, Header.Width / 2), std::max(1u, Header.Height / 2)};
        break;
      case 1: Edit.Touched = {Header.Width, Header.Height, 40, 20}; break;
      default: Edit.Touched = {0, 0, std::min(Header.Width, 24u), std::min(Header.Height, 12u)}; break;
    }
    Edit.KeepMetadata = Size % 4 == 0;
    TDrawing Drawing{Edit.Touched};
    std::vector<uint8_t> Out;
    const TCodecResult Edited =
        EditJpegBlocks(Input.Data(), Input.Size(), fuzz::MaxPixels, Edit, FillRectangle, &Drawing, Out);
    TSourceInfo Info;
    TPixelBuffer Pixels;
    // The drawing cannot fail here, nor can a write: a failure is the input's.
    fuzz::Require(Edited.Problem != TProblem::CannotWrite, "an input's fault is never a failed write");
    if (Edited.Ok()) {
      fuzz::Require(Drawing.Calls > 0 || Size / 2 % 3 == 1, "the drawing was asked for");
      THeaderInfo Written;
      fuzz::Require(InspectImage(Out.data(), Out.size(), UINT64_MAX, Written) == TProblem::None,
                    "the edited JPEG is whole");
      fuzz::Require(Written.Width == Header.Width && Written.Height == Header.Height, "the edit keeps the size");
      fuzz::Require(DecodeImage(Out.data(), Out.size(), UINT64_MAX, Info, Pixels).Ok(),
                    "the edited JPEG decodes without a warning");
    } else if (Edited.Problem != TProblem::Unsupported) {
      // The input's verdict is libjpeg's: what its full read takes is stamped.
      fuzz::Require(!DecodeImage(Input.Data(), Input.Size(), fuzz::MaxPixels, Info, Pixels).Ok(),
                    "a JPEG the full decode reads is stamped by its blocks");
    }
    if (Edited.Problem != TProblem::Unsupported) return 0;
  }

  // The full decode (other outputs, --reencode, CMYK), for half of these runs scaled down as --resize asks.
  TSourceInfo Info;
  TPixelBuffer Pixels;
  TDecodeOptions Options;
  if (Size % 4 == 3) Options = {Header.Width / 3, Header.Height / 3};
  const TCodecResult Decoded = DecodeImage(Input.Data(), Input.Size(), fuzz::MaxPixels, Info, Pixels, Options);
  if (Decoded.Ok())
    fuzz::Require(Pixels.Width <= Info.Width && Pixels.Height <= Info.Height && Pixels.Width && Pixels.Height,
                  "the pixels are no larger than the picture");
  return 0;
}
