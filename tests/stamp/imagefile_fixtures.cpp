// Byte-level builders of the imagefile tests' JPEG, EXIF, PNG, BMP, GIF and TIFF fixtures.
#include "tests/stamp/imagefile_fixtures.h"

#include <algorithm>
#include <iterator>

namespace imagefile_fixtures {

namespace {

// Appends integers in one byte order and patches them later.
struct TWriter {
  // True writes the most significant byte first, as TIFF "MM" and PNG need; false writes the least
  // significant first, as "II", BMP, GIF and RIFF need.
  bool Big;
  TBytes Out;
  void Put8(uint32_t V) { Out.push_back(uint8_t(V)); }
  // Put8 keeps only the low byte, so 0x1234 is written 12 34 in big order and 34 12 in little
  // order.
  void Put16(uint32_t V) { Big ? (Put8(V >> 8), Put8(V)) : (Put8(V), Put8(V >> 8)); }
  void Put32(uint32_t V) { Big ? (Put16(V >> 16), Put16(V)) : (Put16(V), Put16(V >> 16)); }
  void Patch32(size_t At, uint32_t V) {
    for (int I = 0; I < 4; ++I) Out[At + (Big ? 3 - I : I)] = uint8_t(V >> (8 * I));
  }
  size_t Here() const { return Out.size(); }
  void Align() {
    if (Out.size() % 2) Put8(0);
  }
  // A 12-byte IFD entry; returns the offset of its value field.
  size_t Entry(uint16_t Tag, uint16_t Type, uint32_t Count, uint32_t Value) {
    Put16(Tag);
    Put16(Type);
    Put32(Count);
    const size_t At = Here();
    // A single SHORT fills the first two bytes of the four-byte field and zeros the rest, so the
    // returned offset is where a 16-bit read finds the value in either byte order.
    if (Type == 3 && Count == 1) {
      Put16(Value);
      Put16(0);
    } else {
      Put32(Value);
    }
    return At;
  }
};

// The reflected CRC-32 that PNG uses: polynomial 0xEDB88320, start value all ones, final
// inversion, computed one bit at a time.
uint32_t Crc32(const uint8_t* Data, size_t Size) {
  uint32_t Crc = 0xFFFFFFFF;
  for (size_t I = 0; I < Size; ++I) {
    Crc ^= Data[I];
    for (int K = 0; K < 8; ++K) Crc = Crc & 1 ? 0xEDB88320 ^ (Crc >> 1) : Crc >> 1;
  }
  return ~Crc;
}

}  // namespace

TBytes Bytes(const std::string& Text) { return TBytes(Text.begin(), Text.end()); }

void Append(TBytes& To, const TBytes& From) { To.insert(To.end(), From.begin(), From.end()); }

TBytes Cut(const TBytes& Data, size_t Size) { return TBytes(Data.begin(), Data.begin() + std::min(Size, Data.size())); }

TBytes JpegSegment(uint8_t Marker, const TBytes& Payload) {
  // The length counts its own two bytes and the payload but not the marker pair: a 14-byte payload
  // gives length 16 and an 18-byte segment.
  const size_t Length = Payload.size() + 2;
  TBytes S(Length + 2);
  S[0] = 0xFF;
  S[1] = Marker;
  S[2] = uint8_t(Length >> 8);
  S[3] = uint8_t(Length);
  std::copy(Payload.begin(), Payload.end(), S.begin() + 4);
  return S;
}

TBytes ExifSegment(const TBytes& Tiff) {
  TBytes Payload{'E', 'x', 'i', 'f', 0, 0};
  Append(Payload, Tiff);
  return JpegSegment(0xE1, Payload);
}

TBytes XmpSegment(const std::string& Packet) {
  TBytes Payload = Bytes(std::string("http://ns.adobe.com/xap/1.0/", 28) + '\0' + Packet);
  return JpegSegment(0xE1, Payload);
}

TBytes DefaultScanData() {
  static const uint8_t Data[] = {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56, 0xFF, 0x00, 0xFF, 0xD1, 0x78, 0xFF};
  return TBytes(std::begin(Data), std::end(Data));
}

TBytes MakeJpeg(const TJpegSpec& Spec) {
  TBytes J{0xFF, 0xD8};
  if (Spec.Jfif) Append(J, JpegSegment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}));
  for (const TBytes& App : Spec.Apps) Append(J, App);
  // Quantisation table: first byte 0 for 8-bit precision and table 0, then 64 entries of 1.
  TBytes Table(65, 1);
  Table[0] = 0;
  Append(J, JpegSegment(0xDB, Table));
  Append(J, JpegSegment(0xC0, {8, uint8_t(Spec.Height >> 8), uint8_t(Spec.Height), uint8_t(Spec.Width >> 8),
                               uint8_t(Spec.Width), 1, 1, 0x11, 0}));
  // Huffman table 0 of class 0: sixteen code-length counts with one code of length 1, then its
  // single symbol 0.
  TBytes Huffman(18, 0);
  Huffman[1] = 1;
  Append(J, JpegSegment(0xC4, Huffman));
  for (int I = 0; I < Spec.Scans; ++I) {
    Append(J, JpegSegment(0xDA, {1, 1, 0, 0, 0x3F, 0}));
    Append(J, Spec.ScanData);
  }
  if (Spec.EndMarker) Append(J, {0xFF, 0xD9});
  return J;
}

size_t FindScan(const TBytes& Jpeg) {
  size_t Pos = 2;
  while (Pos + 4 <= Jpeg.size() && Jpeg[Pos + 1] != 0xDA) Pos += 2 + (size_t(Jpeg[Pos + 2]) << 8 | Jpeg[Pos + 3]);
  return Pos;
}

std::vector<uint8_t> MarkersToScan(const TBytes& Jpeg) {
  std::vector<uint8_t> Markers;
  size_t Pos = 2;
  while (Pos + 4 <= Jpeg.size()) {
    Markers.push_back(Jpeg[Pos + 1]);
    if (Jpeg[Pos + 1] == 0xDA) break;
    Pos += 2 + (size_t(Jpeg[Pos + 2]) << 8 | Jpeg[Pos + 3]);
  }
  return Markers;
}

TExifLayout MakeExif(const TExifSpec& Spec) {
  TExifLayout L;
  TWriter W{Spec.BigEndian, {}};
  W.Put16(Spec.BigEndian ? 0x4D4D : 0x4949);
  W.Put16(42);
  // Written as zero, then patched to where IFD0 starts: 8 without a leading thumbnail, just after
  // the padded thumbnail otherwise.
  const size_t FirstIfdField = W.Here();
  W.Put32(0);
  const bool HasThumbnail = !Spec.Thumbnail.empty();
  if (HasThumbnail && Spec.ThumbnailFirst) {
    L.ThumbnailOffset = W.Here();
    Append(W.Out, Spec.Thumbnail);
    W.Align();
  }
  W.Patch32(FirstIfdField, uint32_t(W.Here()));
  // Make is always written; Orientation and the Exif IFD pointer each add one, so the count
  // matches the entries written below.
  const uint16_t Entries = 1 + (Spec.Orientation != 0) + (Spec.DimensionType != 0);
  W.Put16(Entries);
  // "Camera" plus NUL is 7 ASCII bytes, too long for the four-byte field, so the field holds an
  // offset patched once the string is placed.
  const size_t MakeField = W.Entry(0x010F, 2, 7, 0);
  if (Spec.Orientation) L.OrientationValue = W.Entry(0x0112, 3, 1, uint32_t(Spec.Orientation));
  const size_t ExifField = Spec.DimensionType ? W.Entry(0x8769, 4, 1, 0) : 0;
  L.NextIfdField = W.Here();
  W.Put32(0);
  L.MakeOffset = W.Here();
  W.Patch32(MakeField, uint32_t(L.MakeOffset));
  Append(W.Out, Bytes(std::string("Camera", 7)));
  W.Align();
  if (Spec.DimensionType) {
    W.Patch32(ExifField, uint32_t(W.Here()));
    W.Put16(2);
    // Type 3 stores each dimension as a padded 16-bit value, type 4 as 32 bits; the saved offsets
    // point at the values either way.
    L.PixelXValue = W.Entry(0xA002, Spec.DimensionType, 1, Spec.PixelX);
    L.PixelYValue = W.Entry(0xA003, Spec.DimensionType, 1, Spec.PixelY);
    W.Put32(0);
  }
  if (HasThumbnail) {
    L.Ifd1 = W.Here();
    W.Patch32(L.NextIfdField, uint32_t(L.Ifd1));
    W.Put16(2);
    // Written as zero and patched at the end of this block, once a trailing thumbnail has been
    // placed after this IFD.
    const size_t OffsetField = W.Entry(0x0201, 4, 1, 0);
    W.Entry(0x0202, 4, 1, uint32_t(Spec.Thumbnail.size()));
    W.Put32(0);
    if (!Spec.ThumbnailFirst) {
      L.ThumbnailOffset = W.Here();
      Append(W.Out, Spec.Thumbnail);
    }
    W.Patch32(OffsetField, uint32_t(L.ThumbnailOffset));
  }
  L.Tiff = W.Out;
  return L;
}

uint32_t ReadU16(const TBytes& Data, size_t Offset, bool BigEndian) {
  return BigEndian ? uint32_t(Data[Offset] << 8 | Data[Offset + 1]) : uint32_t(Data[Offset] | Data[Offset + 1] << 8);
}

uint32_t ReadU32(const TBytes& Data, size_t Offset, bool BigEndian) {
  const uint32_t A = ReadU16(Data, Offset, BigEndian), B = ReadU16(Data, Offset + 2, BigEndian);
  return BigEndian ? A << 16 | B : B << 16 | A;
}

TBytes PngChunk(const char* Type, const TBytes& Data) {
  TWriter W{true, {}};
  W.Put32(uint32_t(Data.size()));
  for (int I = 0; I < 4; ++I) W.Put8(uint8_t(Type[I]));
  Append(W.Out, Data);
  // The CRC covers the type and data but not the length, hence the four skipped bytes; it is
  // appended big-endian.
  W.Put32(Crc32(W.Out.data() + 4, W.Out.size() - 4));
  return W.Out;
}

TBytes PngHeader(uint32_t Width, uint32_t Height, uint8_t Depth, uint8_t ColorType) {
  TWriter W{true, {}};
  W.Put32(Width);
  W.Put32(Height);
  Append(W.Out, {Depth, ColorType, 0, 0, 0});
  return PngChunk("IHDR", W.Out);
}

TBytes MakePng(uint32_t Width, uint32_t Height, const std::vector<TBytes>& Extra) {
  TBytes P{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Append(P, PngHeader(Width, Height));
  for (const TBytes& Chunk : Extra) Append(P, Chunk);
  Append(P, PngChunk("IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01}));
  Append(P, PngChunk("IEND", {}));
  return P;
}

TBytes MakeBmp(int32_t Width, int32_t Height) {
  // Rows of 3-byte pixels are padded to a multiple of 4 bytes: width 5 gives (120+31)/32*4 = 16,
  // 15 bytes of pixels and 1 of padding.
  const uint32_t Row = (uint32_t(Width) * 24 + 31) / 32 * 4;
  const uint32_t Rows = uint32_t(Height < 0 ? -Height : Height);
  TWriter W{false, {}};
  W.Put8('B');
  W.Put8('M');
  // Both the file size and the pixel offset count the 14-byte file header and the 40-byte info
  // header.
  W.Put32(54 + Row * Rows);
  W.Put32(0);
  W.Put32(54);
  W.Put32(40);
  W.Put32(uint32_t(Width));
  W.Put32(uint32_t(Height));
  W.Put16(1);
  W.Put16(24);
  for (int I = 0; I < 6; ++I) W.Put32(0);
  W.Out.resize(W.Out.size() + size_t(Row) * Rows, 0x80);
  return W.Out;
}

TBytes MakeGif(uint16_t Width, uint16_t Height, const std::vector<std::pair<uint16_t, uint16_t>>& FrameSizes) {
  TWriter W{false, Bytes("GIF89a")};
  W.Put16(Width);
  W.Put16(Height);
  // 0x80 sets the global colour table flag with size field 0, meaning two entries; then background
  // index and aspect ratio, then the colours black and white.
  Append(W.Out, {0x80, 0, 0, 0, 0, 0, 255, 255, 255});
  for (const auto& [FrameWidth, FrameHeight] : FrameSizes) {
    Append(W.Out, {0x21, 0xF9, 4, 0, 10, 0, 0, 0});  // graphic control extension
    W.Put8(0x2C);
    W.Put16(0);
    W.Put16(0);
    W.Put16(FrameWidth);
    W.Put16(FrameHeight);
    Append(W.Out, {0, 2, 2, 0x4C, 0x01, 0});
  }
  W.Put8(0x3B);
  return W.Out;
}

TBytes WebpChunk(const char* Type, const TBytes& Data) {
  TWriter W{false, {}};
  for (int I = 0; I < 4; ++I) W.Put8(uint8_t(Type[I]));
  W.Put32(uint32_t(Data.size()));
  Append(W.Out, Data);
  // RIFF data is padded to even length while the size field keeps the unpadded count: 5 data bytes
  // give size 5 and a 14-byte chunk.
  W.Align();
  return W.Out;
}

TBytes MakeWebp(const TWebpSpec& Spec) {
  TWriter Image{false, {}};
  if (Spec.Lossy) {
    Append(Image.Out, {0x10, 0x02, 0x00, 0x9D, 0x01, 0x2A});  // a key frame's tag and start code
    Image.Put16(Spec.Width);
    Image.Put16(Spec.Height);
  } else {
    Image.Put8(0x2F);
    // VP8L keeps width-1 in the low 14 bits and height-1 above them: 16 x 8 gives 15 | 7 << 14 =
    // 114703.
    Image.Put32((Spec.Width - 1) | (Spec.Height - 1) << 14);
  }
  Append(Image.Out, {0x12, 0x34, 0x56, 0x78});
  const TBytes Bitstream = WebpChunk(Spec.Lossy ? "VP8 " : "VP8L", Image.Out);
  TWriter W{false, Bytes("RIFF")};
  W.Put32(0);
  Append(W.Out, Bytes("WEBP"));
  if (Spec.Extended) {
    TWriter Header{false, {}};
    // Only the animation flag is set, and only when there are frames; three reserved bytes follow.
    Header.Put8(Spec.Frames ? 0x02 : 0x00);
    Append(Header.Out, {0, 0, 0});
    // Canvas width-1 and height-1 as 24-bit little-endian numbers: width 16 gives 0F 00 00.
    for (const uint32_t Side : {Spec.Width - 1, Spec.Height - 1}) {
      Header.Put16(Side & 0xFFFF);
      Header.Put8(Side >> 16);
    }
    Append(W.Out, WebpChunk("VP8X", Header.Out));
    if (!Spec.Exif.empty()) Append(W.Out, WebpChunk("EXIF", Spec.Exif));
  }
  for (int Frame = 0; Frame < Spec.Frames; ++Frame) {
    TBytes Anmf(16, 0);  // offsets, sizes, duration and flags
    Append(Anmf, Bitstream);
    Append(W.Out, WebpChunk("ANMF", Anmf));
  }
  if (Spec.Frames == 0) Append(W.Out, Bitstream);
  W.Patch32(4, uint32_t(W.Out.size() - 8));
  return W.Out;
}

TBytes MakeTiff(bool BigEndian, uint32_t Width, uint32_t Height, int Orientation, int Pages) {
  TWriter W{BigEndian, {}};
  W.Put16(BigEndian ? 0x4D4D : 0x4949);
  W.Put16(42);
  W.Put32(8);
  std::vector<size_t> StripFields;
  for (int Page = 0; Page < Pages; ++Page) {
    // Nine entries, ten with Orientation; tag 274 is written between 273 and 277 so the tags stay
    // ascending as TIFF requires.
    W.Put16(9 + (Orientation != 0));
    W.Entry(256, 4, 1, Width);
    W.Entry(257, 4, 1, Height);
    W.Entry(258, 3, 1, 8);
    W.Entry(259, 3, 1, 1);
    W.Entry(262, 3, 1, 1);
    // Strip offsets are known only after every IFD is written, so each page's field is saved and
    // patched below.
    StripFields.push_back(W.Entry(273, 4, 1, 0));
    if (Orientation) W.Entry(274, 3, 1, uint32_t(Orientation));
    W.Entry(277, 3, 1, 1);
    W.Entry(278, 4, 1, Height);
    W.Entry(279, 4, 1, Width * Height);
    const size_t Next = W.Here();
    W.Put32(0);
    // Each IFD links to the next, which starts right after this link; the last keeps zero.
    if (Page + 1 < Pages) W.Patch32(Next, uint32_t(W.Here()));
  }
  // All pages point at the one strip after the last IFD: Width*Height bytes of 0x40, one per grey
  // pixel, matching StripByteCounts.
  for (const size_t Field : StripFields) W.Patch32(Field, uint32_t(W.Here()));
  W.Out.resize(W.Out.size() + size_t(Width) * Height, 0x40);
  return W.Out;
}

}  // namespace imagefile_fixtures
