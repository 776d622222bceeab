// Each format's decoder and encoder, behind DecodeImage and EncodeImage (Codec.h); same contracts.
#pragma once

#include "imagefile/codec/Codec.h"

namespace imagefile {

// This is the only decoder that takes options. By default, it decodes at the full size.
TCodecResult DecodeJpeg(const uint8_t* Data, size_t Size, uint64_t MaxPixels, TSourceInfo& Info, TPixelBuffer& Pixels,
                        const TDecodeOptions& Options = {});
TCodecResult EncodeJpeg(const TPixelBuffer& Pixels, const TEncodeSettings& Settings, std::vector<uint8_t>& Out);

TCodecResult DecodePng(const uint8_t* Data, size_t Size, uint64_t MaxPixels, TSourceInfo& Info, TPixelBuffer& Pixels);
TCodecResult EncodePng(const TPixelBuffer& Pixels, const TEncodeSettings& Settings, std::vector<uint8_t>& Out);

// GIF has only a decoder, so EncodeImage refuses it as an output format.
TCodecResult DecodeGif(const uint8_t* Data, size_t Size, uint64_t MaxPixels, TSourceInfo& Info, TPixelBuffer& Pixels);

TCodecResult DecodeWebp(const uint8_t* Data, size_t Size, uint64_t MaxPixels, TSourceInfo& Info, TPixelBuffer& Pixels);
TCodecResult EncodeWebp(const TPixelBuffer& Pixels, const TEncodeSettings& Settings, std::vector<uint8_t>& Out);

TCodecResult DecodeTiff(const uint8_t* Data, size_t Size, uint64_t MaxPixels, TSourceInfo& Info, TPixelBuffer& Pixels);
TCodecResult EncodeTiff(const TPixelBuffer& Pixels, const TEncodeSettings& Settings, std::vector<uint8_t>& Out);

// Each decoder fills Info and Pixels, and each encoder replaces Out, under the contracts of
// DecodeImage and EncodeImage.
TCodecResult DecodeBmp(const uint8_t* Data, size_t Size, uint64_t MaxPixels, TSourceInfo& Info, TPixelBuffer& Pixels);
TCodecResult EncodeBmp(const TPixelBuffer& Pixels, const TEncodeSettings& Settings, std::vector<uint8_t>& Out);

}  // namespace imagefile
