// The EXIF fields a caption is made of (date taken, artist, copyright, camera, lens and exposure),
// read from an EXIF block without decoding anything else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace imagefile {

// An unsigned EXIF RATIONAL; Denominator 0 when absent (or written as x/0).
struct TRational {
  uint32_t Numerator = 0, Denominator = 0;
  bool Given() const { return Denominator != 0; }
  double Value() const { return double(Numerator) / Denominator; }
};

// The fields as the file holds them, each string UTF-8 and trimmed (empty when absent).
struct TExifFields {
  std::string DateTaken;  // "YYYY:MM:DD HH:MM:SS": DateTimeOriginal, else IFD0's DateTime
  std::string Artist, Copyright, Make, Model, Lens;
  TRational ExposureTime, FNumber, FocalLength;
  uint32_t Iso = 0;  // PhotographicSensitivity; 0 when absent
};

// Reads the fields from a TIFF block (an EXIF block, or a TIFF file whose IFD0 is its first
// page's): IFD0 and the EXIF IFD it points to. What is missing, unreadable or outside the block
// stays empty.
TExifFields ReadExifFields(const uint8_t* Block, size_t Size);

// An EXIF string's bytes as UTF-8: up to the first NUL, trailing spaces cut, then as
// Utf8OrLatin1 reads them.
std::string ExifString(std::string_view Bytes);

// Bytes as they are when they are well-formed UTF-8; otherwise read as Latin-1 (as older cameras
// and programs wrote EXIF strings, and as a file name may be spelt) and converted to UTF-8.
std::string Utf8OrLatin1(std::string_view Bytes);

}  // namespace imagefile
