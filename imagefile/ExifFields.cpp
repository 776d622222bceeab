// The caption's EXIF fields, read through the checked TIFF view.
#include "imagefile/ExifFields.h"

#include "imagefile/TiffView.h"
#include "platform/Utf.h"

namespace imagefile {

namespace {

enum : uint16_t {
  TagDateTime = 0x0132, TagArtist = 0x013B, TagCopyright = 0x8298, TagMake = 0x010F, TagModel = 0x0110,
  TagExifIfd = 0x8769, TagExposureTime = 0x829A, TagFNumber = 0x829D, TagIso = 0x8827,
  TagDateTimeOriginal = 0x9003, TagFocalLength = 0x920A, TagLensModel = 0xA434,
};
enum : uint16_t { TiffAscii = 2, TiffRational = 5, TiffUndefined = 7 };

// Empty when Ifd is 0 (no EXIF IFD), the tag is absent, its type is neither ASCII nor UNDEFINED,
// or ValueSpan cannot place its bytes; otherwise the bytes go through ExifString.
std::string StringField(const TTiffView& Tiff, uint32_t Ifd, uint16_t Tag) {
  TTiffEntry E;
  size_t Offset = 0, Bytes = 0;
  if (Ifd == 0 || !Tiff.Find(Ifd, Tag, E) || (E.Type != TiffAscii && E.Type != TiffUndefined) ||
      !Tiff.ValueSpan(E, Offset, Bytes))
    return {};
  return ExifString(std::string_view(reinterpret_cast<const char*>(Tiff.Bytes()) + Offset, Bytes));
}

// Reads only the entry's first rational; the Bytes < 8 check keeps both U32 reads inside the
// value. The default return has Denominator 0, so Given() is false.
TRational RationalField(const TTiffView& Tiff, uint32_t Ifd, uint16_t Tag) {
  TTiffEntry E;
  size_t Offset = 0, Bytes = 0;
  if (Ifd == 0 || !Tiff.Find(Ifd, Tag, E) || E.Type != TiffRational || !Tiff.ValueSpan(E, Offset, Bytes) ||
      Bytes < 8)
    return {};
  return {Tiff.U32(Offset), Tiff.U32(Offset + 4)};
}

}  // namespace

std::string ExifString(std::string_view Bytes) {
  // With no NUL, find gives npos and substr keeps every byte.
  Bytes = Bytes.substr(0, Bytes.find('\0'));
  while (!Bytes.empty() && Bytes.back() == ' ') Bytes.remove_suffix(1);
  return Utf8OrLatin1(Bytes);
}

std::string Utf8OrLatin1(std::string_view Bytes) {
  uint32_t Code = 0;
  size_t At = 0;
  // Stops at the first malformed sequence, so At reaches Bytes.size() only when the whole text is
  // well-formed UTF-8.
  while (At < Bytes.size()) {
    const size_t Length = platform::Utf8SequenceAt(Bytes, At, Code);
    if (Length == 0) break;
    At += Length;
  }
  if (At == Bytes.size()) return std::string(Bytes);
  std::string Utf8;
  for (const char C : Bytes) {
    const uint8_t Byte = static_cast<uint8_t>(C);
    if (Byte < 0x80) {
      Utf8 += C;
    } else {
      // Latin-1 byte as two UTF-8 bytes: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
      Utf8 += static_cast<char>(0xC0 | Byte >> 6);
      Utf8 += static_cast<char>(0x80 | (Byte & 0x3F));
    }
  }
  return Utf8;
}

TExifFields ReadExifFields(const uint8_t* Block, size_t Size) {
  TExifFields Fields;
  const TTiffView Tiff(Block, Size);
  const uint32_t Ifd0 = Tiff.FirstIfd();
  uint16_t Count = 0;
  // An unreadable IFD0 leaves every field empty.
  if (!Tiff.IfdCount(Ifd0, Count)) return Fields;
  TTiffEntry E;
  uint32_t ExifIfd = 0;
  // Offset 0 is the TIFF header, never an IFD, so 0 stands for "no EXIF IFD" in the helpers below.
  if (!Tiff.Find(Ifd0, TagExifIfd, E) || !Tiff.Value(E, 0, ExifIfd)) ExifIfd = 0;
  Fields.DateTaken = StringField(Tiff, ExifIfd, TagDateTimeOriginal);
  // DateTimeOriginal is preferred; IFD0's DateTime is used only when it is missing or empty.
  if (Fields.DateTaken.empty()) Fields.DateTaken = StringField(Tiff, Ifd0, TagDateTime);
  Fields.Artist = StringField(Tiff, Ifd0, TagArtist);
  Fields.Copyright = StringField(Tiff, Ifd0, TagCopyright);
  Fields.Make = StringField(Tiff, Ifd0, TagMake);
  Fields.Model = StringField(Tiff, Ifd0, TagModel);
  Fields.Lens = StringField(Tiff, ExifIfd, TagLensModel);
  Fields.ExposureTime = RationalField(Tiff, ExifIfd, TagExposureTime);
  Fields.FNumber = RationalField(Tiff, ExifIfd, TagFNumber);
  Fields.FocalLength = RationalField(Tiff, ExifIfd, TagFocalLength);
  uint32_t Iso = 0;
  // Only the first value is read; Iso stays 0 when the tag or the EXIF IFD is absent.
  if (ExifIfd && Tiff.Find(ExifIfd, TagIso, E) && Tiff.Value(E, 0, Iso)) Fields.Iso = Iso;
  return Fields;
}

}  // namespace imagefile
