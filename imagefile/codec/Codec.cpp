// Hands each image to its format's codec.
#include "imagefile/codec/Codec.h"

#include "imagefile/codec/Formats.h"

namespace imagefile {

// Info is cleared first, so nothing carries over from the last image. The format comes from the
// bytes themselves. Only the JPEG decoder is given Options.
TCodecResult DecodeImage(const uint8_t* Data, size_t Size, uint64_t MaxPixels, TSourceInfo& Info,
                         TPixelBuffer& Pixels, const TDecodeOptions& Options) {
  Info = TSourceInfo();
  Info.Format = SniffFormat(Data, Size);
  switch (Info.Format) {
    case TImageFormat::Jpeg: return DecodeJpeg(Data, Size, MaxPixels, Info, Pixels, Options);
    case TImageFormat::Png: return DecodePng(Data, Size, MaxPixels, Info, Pixels);
    case TImageFormat::Gif: return DecodeGif(Data, Size, MaxPixels, Info, Pixels);
    case TImageFormat::WebP: return DecodeWebp(Data, Size, MaxPixels, Info, Pixels);
    case TImageFormat::Tiff: return DecodeTiff(Data, Size, MaxPixels, Info, Pixels);
    case TImageFormat::Bmp: return DecodeBmp(Data, Size, MaxPixels, Info, Pixels);
    // An icon is recognised, so it is reported as Unsupported rather than as not an image.
    case TImageFormat::Ico: return {TProblem::Unsupported, {}};
    case TImageFormat::Unknown: break;
  }
  return {TProblem::NotAnImage, {}};
}

// Out is filled only by the chosen encoder. GIF and every format without a case here are refused
// as Unsupported.
TCodecResult EncodeImage(const TPixelBuffer& Pixels, const TEncodeSettings& Settings, std::vector<uint8_t>& Out) {
  switch (Settings.Format) {
    case TImageFormat::Jpeg: return EncodeJpeg(Pixels, Settings, Out);
    case TImageFormat::Png: return EncodePng(Pixels, Settings, Out);
    case TImageFormat::WebP: return EncodeWebp(Pixels, Settings, Out);
    case TImageFormat::Tiff: return EncodeTiff(Pixels, Settings, Out);
    case TImageFormat::Bmp: return EncodeBmp(Pixels, Settings, Out);
    default: break;
  }
  return {TProblem::Unsupported, {}};
}

}  // namespace imagefile
