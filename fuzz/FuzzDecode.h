// An image file's way through lumstamp up to its pixels, for the fuzz targets of each format: the
// structure check (InspectImage), the EXIF fields a caption reads, then the codec layer's decode
// (DecodeImage), as StampFile and the logo of --image take it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "imagefile/ExifFields.h"
#include "imagefile/ImageCheck.h"
#include "imagefile/codec/Codec.h"

namespace fuzz {

// Takes the input only when it is of Format: a mutation into another format is another target's.
inline void DecodeAsLumstamp(imagefile::TImageFormat Format, const uint8_t* Data, size_t Size) {
  using namespace imagefile;
  const TInput Input(Data, Size);
  if (SniffFormat(Input.Data(), Input.Size()) != Format) return;
  THeaderInfo Header;
  if (InspectImage(Input.Data(), Input.Size(), MaxPixels, Header) != TProblem::None) return;
  Require(Header.ExifOffset <= Input.Size() && Header.ExifSize <= Input.Size() - Header.ExifOffset,
          "the EXIF block lies in the file");
  if (Header.ExifSize) ReadExifFields(Input.Data() + Header.ExifOffset, Header.ExifSize);
  TSourceInfo Info;
  TPixelBuffer Pixels;
  const TCodecResult Decoded = DecodeImage(Input.Data(), Input.Size(), MaxPixels, Info, Pixels);
  if (!Decoded.Ok()) return;
  Require(Pixels.Width == Info.Width && Pixels.Height == Info.Height && Pixels.Width && Pixels.Height,
          "the pixels are the picture's size");
  Require(Pixels.Bytes.size() >= Pixels.Stride * Pixels.Height, "the buffer holds every row");
}

}  // namespace fuzz
