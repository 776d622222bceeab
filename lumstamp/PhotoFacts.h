// One photo's values for --text's variables: its name, place in the list and upright size, and
// its EXIF fields as the variables show them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "imagefile/ExifFields.h"
#include "lumstamp/TextTemplate.h"

namespace lumstamp {

// The EXIF values as the fields show them; empty when the value is absent or unreadable.
std::string DateText(std::string_view ExifDateTime);  // "2024:05:01 14:03:09" -> "2024-05-01"
std::string TimeText(std::string_view ExifDateTime);  // -> "14:03"
std::string YearText(std::string_view ExifDateTime);  // -> "2024"
// Make and model, the make left out when the model already begins with it (or with its first
// word: "NIKON CORPORATION" + "NIKON D850" is "NIKON D850").
std::string CameraText(std::string_view Make, std::string_view Model);
std::string ExposureText(imagefile::TRational Time);  // "1/250 s", "1/2 s", "0.8 s", "2 s", "2.5 s"
std::string ApertureText(imagefile::TRational FNumber);  // "f/5.6", "f/8"
std::string FocalText(imagefile::TRational Length);     // "35 mm", "4.3 mm"
std::string IsoText(uint32_t Iso);                      // "ISO 200"

// Adds the EXIF fields to Facts.
void AddExifFacts(const imagefile::TExifFields& Exif, TPhotoFacts& Facts);
// Adds what the input itself gives: its name (UTF-8, as given) split into {dir} (the part before
// the last separator, "." without one), {filename} and {name} (without its extension), its
// position in the whole input list (from 0; {index} counts from 1) and its upright size.
void AddInputFacts(std::string_view Input, uint64_t Position, uint32_t Width, uint32_t Height, TPhotoFacts& Facts);

}  // namespace lumstamp
