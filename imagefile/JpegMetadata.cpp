// Metadata segments taken from a JPEG, adjusted, and put into another.
#include "imagefile/JpegMetadata.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "imagefile/Bytes.h"
#include "imagefile/Exif.h"
#include "imagefile/JpegReader.h"

namespace imagefile {

namespace {

// Each identifier keeps its closing zero byte in the comparison, so the explicit length is needed:
// a view built from the bare literal would stop at the embedded zero. Without that byte, a longer
// name that merely begins with the same text would also match.
constexpr std::string_view XmpId{"http://ns.adobe.com/xap/1.0/\0", 29};
constexpr std::string_view XmpExtensionId{"http://ns.adobe.com/xmp/extension/\0", 35};
constexpr std::string_view IccId{"ICC_PROFILE\0", 12};
constexpr std::string_view IptcId{"Photoshop 3.0\0", 14};
constexpr size_t SegmentHeader = 4;  // 0xFF, marker, 16-bit length
// The largest whole segment: the two marker bytes plus a length field, which counts itself and the
// payload, of at most 0xFFFF.
constexpr size_t MaxSegment = 2 + 0xFFFF;

bool StartsWith(const uint8_t* Payload, size_t Size, std::string_view Id) {
  return Size >= Id.size() && std::memcmp(Payload, Id.data(), Id.size()) == 0;
}

// Only these payloads count as metadata. A JFIF APP0, comments and other APPn segments do not, so
// extraction leaves them behind and splicing keeps the encoder's own.
bool IsMetadata(uint8_t Marker, const uint8_t* Payload, size_t Size) {
  switch (Marker) {
    case JpegApp1:
      return IsExifPayload(Payload, Size) || StartsWith(Payload, Size, XmpId) ||
             StartsWith(Payload, Size, XmpExtensionId);
    case JpegApp2: return IsIccPayload(Marker, Payload, Size);
    case JpegApp13: return StartsWith(Payload, Size, IptcId);
    default: return false;
  }
}

// Gives a property of the XMP packet a new value, written as an attribute (Name="v") or as an element
// (<Name>v</Name>); every occurrence is set.
void SetXmpProperty(std::string& Xmp, std::string_view Name, std::string_view Value) {
  // Each search resumes one byte past the last hit, so every occurrence is visited. A replacement
  // that shortens or lengthens the text only shifts what follows.
  for (size_t At = Xmp.find(Name); At != std::string::npos; At = Xmp.find(Name, At + 1)) {
    size_t P = At + Name.size();
    const bool OpensElement = At > 0 && Xmp[At - 1] == '<';
    if (OpensElement && P < Xmp.size() && Xmp[P] == '>') {
      const size_t End = Xmp.find('<', P + 1);
      // An element left unclosed ends the whole walk; later occurrences stay as they were.
      if (End == std::string::npos) return;
      Xmp.replace(P + 1, End - P - 1, Value);
      continue;
    }
    if (At > 0 && Xmp[At - 1] != ' ' && Xmp[At - 1] != '\t' && Xmp[At - 1] != '\n' && Xmp[At - 1] != '\r')
      continue;  // a longer name that ends with this one, or a closing tag
    while (P < Xmp.size() && (Xmp[P] == ' ' || Xmp[P] == '\t' || Xmp[P] == '\n' || Xmp[P] == '\r')) ++P;
    if (P >= Xmp.size() || Xmp[P] != '=') continue;
    ++P;
    while (P < Xmp.size() && (Xmp[P] == ' ' || Xmp[P] == '\t' || Xmp[P] == '\n' || Xmp[P] == '\r')) ++P;
    // Either quote may open the value, and the same quote closes it. For example, tiff:Orientation
    // = '6' becomes tiff:Orientation = '1'.
    if (P >= Xmp.size() || (Xmp[P] != '"' && Xmp[P] != '\'')) continue;
    const size_t Close = Xmp.find(Xmp[P], P + 1);
    if (Close == std::string::npos) return;
    Xmp.replace(P + 1, Close - P - 1, Value);
  }
}

void SetSegmentLength(std::vector<uint8_t>& Segment) {
  // The length counts everything after the 0xFF and marker bytes. It fits only while the segment
  // stays within MaxSegment.
  StoreBE16(Segment.data() + 2, uint16_t(Segment.size() - 2));
}

void NormaliseExifSegment(std::vector<uint8_t>& Segment, uint32_t Width, uint32_t Height) {
  const size_t TiffStart = SegmentHeader + ExifIdSize;
  // The TIFF data starts after the segment header and the EXIF identifier. The segment shrinks to
  // the size NormaliseExifTiff reports, and the length field is rewritten to match.
  const size_t Kept = NormaliseExifTiff(Segment.data() + TiffStart, Segment.size() - TiffStart, Width, Height);
  Segment.resize(TiffStart + Kept);
  SetSegmentLength(Segment);
}

void NormaliseXmpSegment(std::vector<uint8_t>& Segment, uint32_t Width, uint32_t Height) {
  const size_t TextStart = SegmentHeader + XmpId.size();
  std::string Xmp(Segment.begin() + TextStart, Segment.end());
  SetXmpProperty(Xmp, "tiff:Orientation", "1");
  // The dimensions may grow the packet by a few digits: give up on them rather than on the segment.
  std::string WithSize = Xmp;
  SetXmpProperty(WithSize, "exif:PixelXDimension", std::to_string(Width));
  SetXmpProperty(WithSize, "exif:PixelYDimension", std::to_string(Height));
  // Example: an orientation-only packet of 65,500 bytes after a 33-byte start fits, but five
  // digits more would not. The sizes are then left as they were, and only the orientation changes.
  if (TextStart + WithSize.size() <= MaxSegment) Xmp.swap(WithSize);
  // If even the orientation change outgrows a segment, the segment is left untouched.
  if (TextStart + Xmp.size() > MaxSegment) return;
  Segment.resize(TextStart);
  Segment.insert(Segment.end(), Xmp.begin(), Xmp.end());
  SetSegmentLength(Segment);
}

}  // namespace

bool IsIccPayload(uint8_t Marker, const uint8_t* Payload, size_t Size) {
  return Marker == JpegApp2 && StartsWith(Payload, Size, IccId);
}

size_t DropJpegExifThumbnail(uint8_t Marker, uint8_t* Payload, size_t Size) {
  if (Marker != JpegApp1 || !IsExifPayload(Payload, Size)) return Size;
  return ExifIdSize + DropExifThumbnail(Payload + ExifIdSize, Size - ExifIdSize);
}

bool ExtractJpegMetadata(const uint8_t* Data, size_t Size, TJpegMetadata& Out) {
  Out.Segments.clear();
  TJpegReader Reader(Data, Size);
  TJpegSegment S;
  while (Reader.Next(S)) {
    // Reaching the first scan is success; metadata after it is never gathered.
    if (S.Marker == JpegSos) return true;
    if (IsMetadata(S.Marker, S.Payload, S.PayloadSize))
      Out.Segments.emplace_back(Data + S.Offset, Data + S.Offset + S.Size);
  }
  // Next stopped before any scan, at an end marker or a fault.
  return false;
}

void NormaliseJpegMetadata(TJpegMetadata& Meta, uint32_t Width, uint32_t Height) {
  for (std::vector<uint8_t>& Segment : Meta.Segments) {
    // Segment[1] is the marker byte. Only APP1 segments hold EXIF or XMP.
    if (Segment.size() < SegmentHeader || Segment[1] != JpegApp1) continue;
    const uint8_t* Payload = Segment.data() + SegmentHeader;
    const size_t PayloadSize = Segment.size() - SegmentHeader;
    if (IsExifPayload(Payload, PayloadSize)) NormaliseExifSegment(Segment, Width, Height);
    else if (StartsWith(Payload, PayloadSize, XmpId)) NormaliseXmpSegment(Segment, Width, Height);
  }
}

bool SpliceJpegMetadata(const std::vector<uint8_t>& Encoded, const TJpegMetadata& Meta,
                        std::vector<uint8_t>& Out) {
  Out.clear();
  TJpegReader Reader(Encoded.data(), Encoded.size());
  std::vector<TJpegSegment> Header;
  TJpegSegment S;
  bool SawScan = false;
  // Header ends with the first SOS. The reader refuses a scan before a frame, so when SawScan is
  // true, Header holds at least the frame and the SOS.
  while (!SawScan && Reader.Next(S)) {
    SawScan = S.Marker == JpegSos;
    Header.push_back(S);
  }
  if (!SawScan) return false;
  // An upper bound on the output: everything encoded plus every metadata segment, so that the
  // inserts below never reallocate.
  size_t Total = Encoded.size();
  for (const std::vector<uint8_t>& Segment : Meta.Segments) Total += Segment.size();
  Out.reserve(Total);
  const auto Append = [&](const TJpegSegment& Seg) {
    Out.insert(Out.end(), Encoded.begin() + Seg.Offset, Encoded.begin() + Seg.Offset + Seg.Size);
  };
  // SOI is written fresh because Header starts with the segment after it.
  Out.insert(Out.end(), {0xFF, JpegSoi});
  size_t Next = 0;
  // A JFIF APP0 stays directly after SOI, ahead of the spliced metadata.
  if (Header[0].Marker == JpegApp0 && StartsWith(Header[0].Payload, Header[0].PayloadSize, {"JFIF\0", 5}))
    Append(Header[Next++]);
  for (const std::vector<uint8_t>& Segment : Meta.Segments) Out.insert(Out.end(), Segment.begin(), Segment.end());
  // Copies every header segment before the SOS except the encoder's own metadata. Bytes between
  // segments are not copied.
  for (; Next + 1 < Header.size(); ++Next)
    if (!IsMetadata(Header[Next].Marker, Header[Next].Payload, Header[Next].PayloadSize)) Append(Header[Next]);
  // The first scan and everything after it, as the encoder wrote it.
  Out.insert(Out.end(), Encoded.begin() + Header.back().Offset, Encoded.end());
  return true;
}

void DropIccProfile(TJpegMetadata& Meta) {
  std::erase_if(Meta.Segments, [](const std::vector<uint8_t>& Segment) {
    return Segment.size() >= SegmentHeader && Segment[1] == JpegApp2 &&
           StartsWith(Segment.data() + SegmentHeader, Segment.size() - SegmentHeader, IccId);
  });
}

// Example: with 18 header bytes per chunk, each chunk carries up to 65,519 profile bytes. A
// 150,000-byte profile therefore takes 3 segments, numbered 1, 2 and 3.
void AddIccProfile(TJpegMetadata& Meta, const std::vector<uint8_t>& Icc) {
  // Each chunk: the identifier, its number from 1 and the count, then up to what a segment holds.
  constexpr size_t ChunkHeader = SegmentHeader + IccId.size() + 2;
  constexpr size_t ChunkData = MaxSegment - ChunkHeader;
  const size_t Chunks = (Icc.size() + ChunkData - 1) / ChunkData;
  // An empty profile adds nothing, and neither does one needing more chunks than the one-byte
  // count holds.
  if (Chunks == 0 || Chunks > 255) return;
  for (size_t I = 0; I < Chunks; ++I) {
    const size_t From = I * ChunkData, Count = std::min(ChunkData, Icc.size() - From);
    // For a full chunk, 16 + 65,519 gives 65,535, the largest value the length field holds.
    const size_t Length = ChunkHeader - 2 + Count;  // the length field counts itself, not the marker
    std::vector<uint8_t> Segment(SegmentHeader + Length - 2);
    uint8_t* At = Segment.data();
    *At++ = 0xFF;
    *At++ = JpegApp2;
    *At++ = uint8_t(Length >> 8);
    *At++ = uint8_t(Length);
    std::memcpy(At, IccId.data(), IccId.size());
    At += IccId.size();
    *At++ = uint8_t(I + 1);
    *At++ = uint8_t(Chunks);
    std::memcpy(At, Icc.data() + From, Count);
    Meta.Segments.push_back(std::move(Segment));
  }
}

}  // namespace imagefile
