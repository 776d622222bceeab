// The values of --text's variables for one photo.
#include "lumstamp/PhotoFacts.h"

#include <cmath>
#include <cstdio>

#include "lumstamp/Plan.h"
#include "lumstamp/Text.h"

namespace lumstamp {

namespace {

// A number with at most Decimals decimals, trailing zeros dropped: 5.6, 8, 0.25.
std::string Decimal(double Value, int Decimals) {
  char Text[64];
  std::snprintf(Text, sizeof Text, "%.*f", Decimals, Value);
  std::string Out = Text;
  // Trailing zeros are stripped only when a point was printed, so a whole number like 100 keeps
  // its zeros. For example, Decimal(8.0, 1) prints "8.0", then becomes "8." and finally "8".
  if (Out.find('.') != std::string::npos) {
    while (Out.back() == '0') Out.pop_back();
    if (Out.back() == '.') Out.pop_back();
  }
  return Out;
}

// "YYYY:MM:DD" (or with dashes) at the start, and not the zeros of an unset clock.
bool HasDate(std::string_view Value) {
  // The && chain checks the length first, so each substr below has 10 characters to work with. The
  // second separator must match the first. A month or day of "00" is rejected, so an unset
  // "0000:00:00" clock gives no date.
  return Value.size() >= 10 && IsDigits(Value.substr(0, 4)) && IsDigits(Value.substr(5, 2)) &&
         IsDigits(Value.substr(8, 2)) && (Value[4] == ':' || Value[4] == '-') && Value[7] == Value[4] &&
         Value.substr(5, 2) != "00" && Value.substr(8, 2) != "00";
}

}  // namespace

std::string DateText(std::string_view Value) {
  if (!HasDate(Value)) return {};
  std::string Date(Value.substr(0, 10));
  // Both separators become dashes, so "YYYY:MM:DD" and "YYYY-MM-DD" come out the same.
  Date[4] = Date[7] = '-';
  return Date;
}

std::string TimeText(std::string_view Value) {
  // A time counts only after a valid date, followed by ' ' or 'T' and then "HH:MM". Seconds are
  // dropped.
  if (!HasDate(Value) || Value.size() < 16 || (Value[10] != ' ' && Value[10] != 'T') ||
      !IsDigits(Value.substr(11, 2)) || Value[13] != ':' || !IsDigits(Value.substr(14, 2)))
    return {};
  return std::string(Value.substr(11, 5));
}

std::string YearText(std::string_view Value) {
  return HasDate(Value) ? std::string(Value.substr(0, 4)) : std::string();
}

std::string CameraText(std::string_view Make, std::string_view Model) {
  if (Model.empty()) return std::string(Make);
  if (Make.empty()) return std::string(Model);
  const std::string LowMake = LowerAscii(Make), LowModel = LowerAscii(Model);
  // The make's first word also counts as a match if the model starts with it as a whole word. For
  // example, make "Acme Optics" with model "ACME Z9" gives just "ACME Z9", while make "Acme" with
  // model "Z9" gives "Acme Z9".
  const std::string FirstWord = LowMake.substr(0, LowMake.find(' '));
  const bool FirstWordBegins = LowModel.starts_with(FirstWord) &&
                               (LowModel.size() == FirstWord.size() || LowModel[FirstWord.size()] == ' ');
  const bool Named = LowModel.starts_with(LowMake) || FirstWordBegins;
  return Named ? std::string(Model) : std::string(Make) + " " + std::string(Model);
}

// A second or longer in seconds ("2 s", "2.5 s"); shorter as the fraction cameras show ("1/250 s")
// where it is one, else in seconds ("0.8 s").
std::string ExposureText(imagefile::TRational Time) {
  // A zero numerator is treated as absent, which also keeps 1 / Seconds from dividing by zero.
  if (!Time.Given() || Time.Numerator == 0) return {};
  const double Seconds = Time.Value();
  const double Per = 1 / Seconds;
  const double Whole = std::round(Per);
  // The fraction form is used only within 1% of a whole reciprocal of 2 or more. For example,
  // 0.004 s gives 250, so "1/250 s". For 0.3 s the reciprocal is 3.33, off by 0.33, so it prints
  // "0.3 s". For 0.8 s the reciprocal rounds to 1, so it also prints seconds.
  if (Seconds < 1 && Whole >= 2 && std::fabs(Per - Whole) <= 0.01 * Per) return "1/" + Decimal(Whole, 0) + " s";
  return Decimal(Seconds, Seconds < 1 ? 2 : 1) + " s";
}

std::string ApertureText(imagefile::TRational FNumber) {
  // One decimal at most, so 28/10 gives "f/2.8" and 8/1 gives "f/8".
  return FNumber.Given() && FNumber.Numerator ? "f/" + Decimal(FNumber.Value(), 1) : std::string();
}

std::string FocalText(imagefile::TRational Length) {
  return Length.Given() && Length.Numerator ? Decimal(Length.Value(), 1) + " mm" : std::string();
}

std::string IsoText(uint32_t Iso) { return Iso ? "ISO " + std::to_string(Iso) : std::string(); }

void AddExifFacts(const imagefile::TExifFields& Exif, TPhotoFacts& Facts) {
  // Every field is set, even when its helper returns an empty string for a value it could not
  // read.
  Facts.Set(TField::Date, DateText(Exif.DateTaken));
  Facts.Set(TField::Time, TimeText(Exif.DateTaken));
  Facts.Set(TField::Year, YearText(Exif.DateTaken));
  Facts.Set(TField::Artist, Exif.Artist);
  Facts.Set(TField::Copyright, Exif.Copyright);
  Facts.Set(TField::Camera, CameraText(Exif.Make, Exif.Model));
  Facts.Set(TField::Lens, Exif.Lens);
  Facts.Set(TField::Exposure, ExposureText(Exif.ExposureTime));
  Facts.Set(TField::Aperture, ApertureText(Exif.FNumber));
  Facts.Set(TField::Iso, IsoText(Exif.Iso));
  Facts.Set(TField::Focal, FocalText(Exif.FocalLength));
}

void AddInputFacts(std::string_view Input, uint64_t Position, uint32_t Width, uint32_t Height, TPhotoFacts& Facts) {
  const std::string FileName = BaseName(std::string(Input));
  // For "/photos/a.jpg" this gives "/photos/", trimmed below to "/photos". For a bare "a.jpg" it
  // is empty and becomes ".".
  std::string_view Dir = Input.substr(0, Input.size() - FileName.size());
  // The separator before the name goes, unless it is the root itself ("/a.jpg" is in "/").
  if (Dir.size() > 1) Dir.remove_suffix(1);
  const size_t Dot = FileName.rfind('.');
  Facts.Set(TField::Dir, Dir.empty() ? "." : imagefile::Utf8OrLatin1(Dir));
  Facts.Set(TField::FileName, imagefile::Utf8OrLatin1(FileName));
  // A leading dot is not an extension, so ".hidden" keeps its whole name, while "a.b.jpg" gives
  // "a.b".
  const bool HasExtension = Dot != std::string::npos && Dot != 0;
  Facts.Set(TField::Name, imagefile::Utf8OrLatin1(HasExtension ? FileName.substr(0, Dot) : FileName));
  // Position counts from zero; the shown index counts from one.
  Facts.Set(TField::Index, std::to_string(Position + 1));
  Facts.Set(TField::Width, std::to_string(Width));
  Facts.Set(TField::Height, std::to_string(Height));
}

}  // namespace lumstamp
